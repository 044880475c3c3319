#!/usr/bin/env bash
# Runs a fuzzing harness once over its seeds and the inputs that once
# failed: replay.sh <harness> <seed dir> [regression dir...] (a directory
# that does not exist holds none). Fails when an input fails, when there is
# no input at all, and when a seed does not get past the harness's set-up
# into the code it fuzzes (the harness counts those that do, fuzz::Reached):
# a seed that stops there fuzzes nothing.
set -euo pipefail
harness=$1
seeds=$2
shift 2

files() {
  local dir
  for dir in "$@"; do
    [ -d "$dir" ] && find "$dir" -type f -print0
  done | sort -z
}
mapfile -d '' -t seedFiles < <(files "$seeds")
mapfile -d '' -t regressionFiles < <(files "$@")
if [ $((${#seedFiles[@]} + ${#regressionFiles[@]})) -eq 0 ]; then
  echo "no inputs in: $seeds $*" >&2
  exit 1
fi

# A hang is a failure too: the harnesses answer within a second.
run() { "$harness" -timeout=30 "$@"; }

if [ ${#seedFiles[@]} -gt 0 ]; then
  count=$(mktemp)
  trap 'rm -f "$count"' EXIT
  SSA_FUZZ_REACHED=$count run "${seedFiles[@]}"
  reached=$(cat "$count")
  # Seeds with the same bytes are one input.
  distinct=$(for f in "${seedFiles[@]}"; do sha256sum <"$f"; done | sort -u | wc -l)
  if [ "${reached:-0}" -ne "$distinct" ]; then
    echo "only ${reached:-0} of $distinct seeds get past the harness's set-up; those that do not:" >&2
    for f in "${seedFiles[@]}"; do
      : >"$count"
      SSA_FUZZ_REACHED=$count run "$f" >/dev/null 2>&1 || true
      [ "$(cat "$count")" = 1 ] || echo "  $f" >&2
    done
    exit 1
  fi
fi
if [ ${#regressionFiles[@]} -gt 0 ]; then
  run "${regressionFiles[@]}"
fi
