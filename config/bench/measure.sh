#!/usr/bin/env bash
# storcfg's configuration dump and its event-log client, measured beside the
# simulator daemon: the dump of the default and of the large system (adapter
# requests against the least its sequence needs, per resource, and the
# ratios large / default of resources, requests and time, which should be
# alike), and an is-running round trip against `storelogctl running` (the
# ratio of the medians). The round trips take a few seconds each.
#
#   config/bench/measure.sh [build dir] [repetitions]
# The build dir is configured with -DSSA_BENCHMARKS=ON (script/bench does).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
repetitions=${2:-10}
for b in storcfg_dump_bench storcfg_eventlog_bench; do
  if [ ! -x "$build/config/$b" ]; then
    echo "measure.sh: no $build/config/$b: configure with -DSSA_BENCHMARKS=ON and build it" >&2
    exit 2
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for b in storcfg_dump_bench storcfg_eventlog_bench; do
  "$build/config/$b" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out="$out/$b.json" --benchmark_out_format=json >/dev/null
done
python3 - "$out/storcfg_dump_bench.json" <<'PY'
import json, sys
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        medians[b["run_name"].split("/")[0]] = b
print("configuration dump (medians):")
for name, b in sorted(medians.items()):
    print(f"  {name}: {b['real_time']:.1f} {b['time_unit']}, {b['resources']:.0f} resources, "
          f"{b['requests']:.0f} requests (least {b['least']:.0f}, ratio {b['ratio']:.2f}), "
          f"{b['per_resource']:.2f} requests per resource (least {b['least_per_resource']:.2f})")
d, l = medians["BM_DumpDefault"], medians["BM_DumpLarge"]
print(f"  large / default: resources {l['resources'] / d['resources']:.2f}, "
      f"requests {l['requests'] / d['requests']:.2f}, time {l['real_time'] / d['real_time']:.2f}")
PY
echo "is-running round trip:"
python3 "$root/script/bench_ratios.py" "$out/storcfg_eventlog_bench.json" | sed 's/^/  /'
