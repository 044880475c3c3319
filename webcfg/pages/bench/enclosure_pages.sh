#!/usr/bin/env bash
# The enclosure list (page 27) and view (page 28) on the default system: the
# adapter transactions each page costs, by command, from the simulator's
# trace, and the server time of each page against the adapter list and the
# adapter view run beside them (the mean of N requests, 10 unless given).
#
#   webcfg/pages/bench/enclosure_pages.sh [build dir] [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
export SSA_STATE_DIR=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$SSA_STATE_DIR/qvxsim/qvxsimd.pid" ] && kill "$(cat "$SSA_STATE_DIR/qvxsim/qvxsimd.pid")" 2>/dev/null || true
  sleep 0.3
  rm -rf "$SSA_STATE_DIR"
}
trap cleanup EXIT
ctl="$build/qvxsim/qvxsimctl"
"$build/qvxsim/qvxsimd" --hardware "$root/data/hardware/default.hw" --background
"$build/base/storbase" >"$SSA_STATE_DIR/storbase.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$SSA_STATE_DIR/ipc/StorBase" ] && break; sleep 0.1; done
web="$SSA_STATE_DIR/web"
mkdir -p "$web"
cp -r "$build/webcfg/site/." "$web/"
"$build/platform/vtlweb/vtlweb" --plugin "$build/webcfg/libstorpages.so" --port 0 --port-file "$web/port" \
  --dir "$web" >"$SSA_STATE_DIR/vtlweb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$web/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$web/port")/ssa?"
adapter="node=11&Local=1&adpsn=S0712011"

echo "adapter transactions per page (the trace's commands):"
for page in "27 pageid=27&prevpgId=1&$adapter" "28 pageid=28&prevpgId=27&$adapter&elid=0004ace000000001"; do
  "$ctl" trace clear >/dev/null
  curl -s --http1.0 "$url${page#* }" >/dev/null
  trace=$("$ctl" trace 100000)
  ses=$(grep -c ' 2/59/16 ' <<<"$trace" || true)
  echo "  page ${page%% *}: $(wc -l <<<"$trace") in all, $ses SES commands;" \
    "$(awk '{print $4}' <<<"$trace" | sort | uniq -c | tr -s ' ' | tr '\n' ';')"
done

mean_ms() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do curl -s --http1.0 "$url$1" >/dev/null; done
  end=$(date +%s%N)
  echo $(( (end - start) / runs / 1000000 ))
}
echo "server time per page (mean of $runs, ms):"
list=$(mean_ms "pageid=0")
view=$(mean_ms "pageid=1&prevpgId=0&$adapter")
p27=$(mean_ms "pageid=27&prevpgId=1&$adapter")
p28=$(mean_ms "pageid=28&prevpgId=27&$adapter&elid=0004ace000000001")
echo "  adapter list $list, adapter view $view, enclosure list $p27, enclosure view $p28"
awk -v a="$list" -v v="$view" -v l="$p27" -v w="$p28" \
  'BEGIN { printf "  enclosure list / adapter list %.2f, enclosure view / adapter view %.2f\n", l / a, w / v }'
