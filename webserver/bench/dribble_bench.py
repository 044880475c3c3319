#!/usr/bin/env python3
"""A plain request beside dribbling clients, on both web servers: the web
host vtlweb (with the pages' plug-in) and the standalone server storwebd.
Each dribbling client sends a request line and then header lines within the
bounds (100 lines of 7.6 KB, 760 KB in all) in pieces of 4 KB, a piece
every few milliseconds, and never the empty line that ends its request; a
client the server drops connects again. The plain request is a picture,
asked one after another on a connection each, with a short pause between.

Each case is the plain request's time beside 40 and beside 300 such clients
(the median over the repetitions of each run's median), against the same
request of the same server with no dribbling client, run in turns with it
(the _Baseline). Beside it: the run's 99th percentile and longest time, the
requests that took a second or more or were not answered with 200, the
server's resident memory above its own before the clients came and its
processor time during the run, and how often the server dropped a client.
The clients run in a process of their own, so that they take no turns from
the requests measured. A table goes to standard error; script/bench reads
the JSON. Takes the options script/bench passes
(--benchmark_repetitions=N, --benchmark_out=FILE, --benchmark_min_time=0
for one short run)."""
import asyncio
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webbench  # noqa: E402

PASSWORD = "dr1bblePw"
PICTURE = "/background.gif"
LINE = b"X-Dribble: " + b"d" * 7600 + b"\r\n"
LINES = 100
PIECE = 4096
PIECE_PAUSE = 0.005
PLAIN_PAUSE = 0.01
DRIBBLERS = (40, 300)


async def dribble(port, stats):
    """One dribbling client, again and again until cancelled."""
    head = b"GET " + PICTURE.encode() + b" HTTP/1.0\r\n" + LINE * LINES
    while True:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.05)
            continue
        stats["connections"] += 1
        try:
            for at in range(0, len(head), PIECE):
                writer.write(head[at:at + PIECE])
                await writer.drain()
                await asyncio.sleep(PIECE_PAUSE)
            stats["sent"] += 1
            await reader.read()  # until the server closes
        except OSError:
            pass
        stats["dropped"] += 1
        writer.close()


async def dribblers(port, count):
    """`count` dribbling clients until standard input ends; "ready" once all
    have connected, and at the end their connections and drops."""
    stats = {"connections": 0, "sent": 0, "dropped": 0}
    tasks = [asyncio.ensure_future(dribble(port, stats)) for _ in range(count)]
    while stats["connections"] < count:
        await asyncio.sleep(0.01)
    print("ready", flush=True)
    await asyncio.get_running_loop().run_in_executor(None, sys.stdin.read)
    for t in tasks:
        t.cancel()
    print("%d %d %d" % (stats["connections"], stats["sent"], stats["dropped"]), flush=True)


def plain_run(port, pid, count, clients):
    """The plain requests' times beside `clients` dribbling clients (0: none)."""
    rss_before, _ = webbench.process_figures(pid)
    crowd = None
    if clients:
        crowd = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--dribble", str(port), str(clients)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if crowd.stdout.readline().strip() != "ready":
            raise RuntimeError("the dribbling clients did not start")
        time.sleep(0.5)  # well into their heads
    _, cpu_before = webbench.process_figures(pid)
    times, failed = webbench.fetch_times(port, PICTURE, count, PLAIN_PAUSE)
    rss, cpu = webbench.process_figures(pid)
    run = {"times": times, "failed": failed, "rss": rss - rss_before, "cpu": cpu - cpu_before, "dropped": 0}
    if crowd:
        out, _ = crowd.communicate("")
        run["dropped"] = int(out.split()[-1])
    return run


def main():
    started = webbench.start(sys.argv[1:], "dbl")
    if started is None:
        return 1
    reps, out_file, state, env = started
    short = "--benchmark_min_time=0" in sys.argv[1:]
    count = 20 if short else 200
    vtlweb = None
    try:
        host_site, own = webbench.lay_sites(state)
        vtlweb, vtlweb_port = webbench.start_vtlweb(env, state, host_site)
        storwebd_port = webbench.start_storwebd(env, own, PASSWORD)

        results, rows, unanswered = [], [], []
        for server, port in (("Vtlweb", vtlweb_port), ("Storwebd", storwebd_port)):
            pid = webbench.listener_pid(port)
            if pid is None:
                raise RuntimeError("no process listens on port %d" % port)
            for clients in DRIBBLERS:
                name = "BM_%sPlainBesideDribblers/clients:%d" % (server, clients)
                own_runs, base_runs = [], []
                for _ in range(reps):  # in turns, so that both see the same machine
                    own_runs.append(plain_run(port, pid, count, clients))
                    base_runs.append(plain_run(port, pid, count, 0))
                figures = {}
                for run_name, runs in ((name, own_runs), (webbench.baseline_name(name), base_runs)):
                    every = sorted(t for r in runs for t in r["times"])
                    f = {
                        "median": [statistics.median(r["times"]) for r in runs],
                        "p99_ms": every[min(len(every) - 1, int(len(every) * 0.99))],
                        "max_ms": every[-1],
                        "over_1s": float(sum(1 for t in every if t >= 1000)),
                        "not_answered": float(sum(r["failed"] for r in runs)),
                        "rss_growth_mb": max(r["rss"] for r in runs),
                        "server_cpu_s": statistics.median(r["cpu"] for r in runs),
                        "dropped": float(statistics.median(r["dropped"] for r in runs)),
                    }
                    figures[run_name] = f
                    results.append(webbench.aggregate(run_name, f["median"], **{
                        k: v for k, v in f.items() if k != "median"}))
                    if f["not_answered"]:
                        unanswered.append(run_name)
                own, base = figures[name], figures[webbench.baseline_name(name)]
                rows.append((name, statistics.median(own["median"]), statistics.median(base["median"]),
                             own["p99_ms"], base["p99_ms"], own["max_ms"], own["over_1s"], own["rss_growth_mb"],
                             own["server_cpu_s"], own["dropped"]))

        print("%-44s %8s %8s %6s %8s %8s %8s %5s %7s %6s %6s" % (
            "case", "med ms", "alone", "ratio", "p99 ms", "alone", "max ms", ">1s", "rss MB", "cpu s",
            "drops"), file=sys.stderr)
        for name, med, base, p99, base_p99, most, over, rss, cpu, dropped in rows:
            print("%-44s %8.2f %8.2f %6.2f %8.2f %8.2f %8.1f %5d %7.1f %6.2f %6d" % (
                name, med, base, med / base if base else 0, p99, base_p99, most, over, rss, cpu, dropped),
                file=sys.stderr)
        print("alone: the same request with no dribbling client, in turns; >1s: plain requests that took a "
              "second or more; rss: the server's memory above its own before the clients came (the most of "
              "a run); cpu: the server's processor time during a run; drops: clients the server dropped",
              file=sys.stderr)
        webbench.write_report("dribble_bench", results, out_file)
        if unanswered:
            print("FAILED, plain requests not answered with 200: " + ", ".join(unanswered), file=sys.stderr)
            return 1
        return 0
    finally:
        webbench.finish(env, state, vtlweb)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--dribble"]:
        asyncio.run(dribblers(int(sys.argv[2]), int(sys.argv[3])))
        sys.exit(0)
    sys.exit(main())
