#!/usr/bin/env bash
# fuzz/replay.sh against a stand-in harness: a seed that does not get past
# the set-up fails the replay and is named; a harness that keeps no count
# fails it too; an input that fails fails it; regressions need not reach.
set -euo pipefail
replay=$(cd "$(dirname "$0")/.." && pwd)/replay.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: an input "stop" stays in the set-up, "fail" fails, any
# other reaches the code; with SSA_FUZZ_REACHED it writes the number of
# different inputs that reached it, as fuzz::Reached does, unless told not
# to count at all.
cat >"$work/harness" <<'HARNESS'
#!/usr/bin/env bash
reached=()
for f in "$@"; do
  case $f in -*) continue ;; esac
  case $(cat "$f") in
    stop*) ;;
    fail*) exit 1 ;;
    *) reached+=("$(sha256sum <"$f")") ;;
  esac
done
if [ -n "${SSA_FUZZ_REACHED:-}" ] && [ -z "${NO_COUNT:-}" ] && [ ${#reached[@]} -gt 0 ]; then
  printf '%s\n' "${reached[@]}" | sort -u | wc -l >"$SSA_FUZZ_REACHED"
fi
HARNESS
chmod +x "$work/harness"

seeds() {
  rm -rf "$work/seeds" "$work/regressions"
  mkdir -p "$work/seeds" "$work/regressions"
  local name
  for name in "$@"; do printf '%s\n' "${name%%:*}" >"$work/seeds/${name#*:}"; done
}
expect() {  # expect <pass|fail> <what> [text the failure names]
  local want=$1 what=$2 text=${3:-}
  local out rc=0
  out=$(NO_COUNT=${NO_COUNT:-} "$replay" "$work/harness" "$work/seeds" "$work/regressions" 2>&1) || rc=$?
  if [ "$want" = pass ] && [ $rc -ne 0 ]; then echo "FAIL: $what: the replay failed: $out"; exit 1; fi
  if [ "$want" = fail ] && [ $rc -eq 0 ]; then echo "FAIL: $what: the replay passed"; exit 1; fi
  if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then echo "FAIL: $what: no '$text' in: $out"; exit 1; fi
  echo "ok: $what"
}

seeds "a:one" "b:two" "a:same-as-one"
expect pass "every seed reaches the code, two of them the same bytes"
seeds "a:one" "stop:stays"
expect fail "a seed stays in the set-up" "$work/seeds/stays"
seeds "stop-a:one" "stop-b:two"
expect fail "no seed reaches the code" "only 0 of 2 seeds"
seeds "a:one"
NO_COUNT=1 expect fail "the harness keeps no count"
seeds "a:one" "fail:two"
expect fail "a seed fails"
seeds "a:one"
printf 'stop\n' >"$work/regressions/old"
expect pass "a regression stays in the set-up"
printf 'fail\n' >"$work/regressions/old"
expect fail "a regression fails"
rm -rf "$work/seeds" "$work/regressions"
expect fail "no inputs at all" "no inputs"
