"""Prints, for every benchmark with a <name>_Baseline companion, the ratio of
the medians of the two (benchmark / baseline), and the lone figures of the
others."""
import json
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"]
            result[name] = (b["real_time"], b["time_unit"], b)
    return result


def main():
    for path in sys.argv[1:]:
        m = medians(path)
        for name, (t, unit, b) in sorted(m.items()):
            if name.endswith("_Baseline") or "_Baseline/" in name:
                continue
            base_name = name.split("/")[0] + "_Baseline" + name[len(name.split("/")[0]):]
            extra = "".join(
                f" {k}={v:.3g}" for k, v in b.items()
                if k not in ("real_time", "cpu_time") and isinstance(v, float) and not k.startswith("aggregate")
                and k not in ("iterations", "repetitions", "threads", "repetition_index", "family_index",
                              "per_family_instance_index"))
            if base_name in m:
                bt = m[base_name][0]
                print(f"{name}: median {t:.1f} {unit}, baseline {bt:.1f} {unit}, ratio {t / bt:.2f}{extra}")
            else:
                print(f"{name}: median {t:.1f} {unit}{extra}")


if __name__ == "__main__":
    main()
