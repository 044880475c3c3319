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
(the _Baseline); the two servers take their turns one after the other.
Beside it: the run's 99th percentile and longest time, the requests that
took a second or more or were not answered with 200, the server's resident
memory above its own before the clients came and its processor time during
the run, and how often the server dropped a client. The web host's longest
plain request is set against storwebd's of the same round
(BM_VtlwebLongestBesideDribblers, storwebd's the _Baseline), and each
server's resident memory is given before the first attack, at its peak and
a while after the last one (BM_<server>MemoryAfterDribblers: a minute in a
full run, a few seconds in the short one).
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
import threading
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
    """The plain requests' times beside `clients` dribbling clients (0: none),
    with the server's resident memory sampled meanwhile."""
    rss_before, _ = webbench.process_figures(pid)
    crowd = None
    if clients:
        crowd = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--dribble", str(port), str(clients)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if crowd.stdout.readline().strip() != "ready":
            raise RuntimeError("the dribbling clients did not start")
    peak = [rss_before]
    sampling = threading.Event()

    def sample():
        while not sampling.wait(0.1):
            peak[0] = max(peak[0], webbench.process_figures(pid)[0])

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        if crowd:
            time.sleep(0.5)  # well into their heads
        _, cpu_before = webbench.process_figures(pid)
        times, failed = webbench.fetch_times(port, PICTURE, count, PLAIN_PAUSE)
        rss, cpu = webbench.process_figures(pid)
        run = {"times": times, "failed": failed, "rss": rss - rss_before, "cpu": cpu - cpu_before, "dropped": 0}
        if crowd:
            out, _ = crowd.communicate("")
            run["dropped"] = int(out.split()[-1])
    finally:
        sampling.set()
        sampler.join()
    run["peak"] = max(peak[0], rss)
    return run


def figures_of(runs):
    every = sorted(t for r in runs for t in r["times"])
    return {
        "median": [statistics.median(r["times"]) for r in runs],
        "p99_ms": every[min(len(every) - 1, int(len(every) * 0.99))],
        "max_ms": every[-1],
        "over_1s": float(sum(1 for t in every if t >= 1000)),
        "not_answered": float(sum(r["failed"] for r in runs)),
        "rss_growth_mb": max(r["rss"] for r in runs),
        "server_cpu_s": statistics.median(r["cpu"] for r in runs),
        "dropped": float(statistics.median(r["dropped"] for r in runs)),
    }


def main():
    started = webbench.start(sys.argv[1:], "dbl")
    if started is None:
        return 1
    reps, out_file, state, env = started
    short = "--benchmark_min_time=0" in sys.argv[1:]
    count = 20 if short else 200
    # Resident memory is read this long after the last attack ends: a
    # minute in a full run; in the one short run of script/test, long
    # enough for the path to be taken, not for the figure to mean much.
    settle = 5 if short else 60
    vtlweb = None
    try:
        host_site, own = webbench.lay_sites(state)
        vtlweb, vtlweb_port = webbench.start_vtlweb(env, state, host_site)
        storwebd_port = webbench.start_storwebd(env, own, PASSWORD)
        servers = []
        for server, port in (("Vtlweb", vtlweb_port), ("Storwebd", storwebd_port)):
            pid = webbench.listener_pid(port)
            if pid is None:
                raise RuntimeError("no process listens on port %d" % port)
            servers.append((server, port, pid))
        # Each server warmed by a run alone; its memory then is where it is
        # to come back to after the attacks.
        memory = {}
        for server, port, pid in servers:
            plain_run(port, pid, count, 0)
            memory[server] = {"before": webbench.process_figures(pid)[0], "peak": 0.0}

        results, rows, unanswered, longest = [], [], [], []
        for clients in DRIBBLERS:
            runs = {server: ([], []) for server, _, _ in servers}
            # Both servers in turns, each beside its own run alone, so that
            # all four see the same machine.
            for _ in range(reps):
                for server, port, pid in servers:
                    attacked = plain_run(port, pid, count, clients)
                    memory[server]["peak"] = max(memory[server]["peak"], attacked["peak"])
                    runs[server][0].append(attacked)
                    runs[server][1].append(plain_run(port, pid, count, 0))
            for server, _, _ in servers:
                name = "BM_%sPlainBesideDribblers/clients:%d" % (server, clients)
                figures = {}
                for run_name, server_runs in ((name, runs[server][0]), (webbench.baseline_name(name), runs[server][1])):
                    f = figures_of(server_runs)
                    figures[run_name] = f
                    results.append(webbench.aggregate(run_name, f["median"], **{
                        k: v for k, v in f.items() if k != "median"}))
                    if f["not_answered"]:
                        unanswered.append(run_name)
                mine, base = figures[name], figures[webbench.baseline_name(name)]
                rows.append((name, statistics.median(mine["median"]), statistics.median(base["median"]),
                             mine["p99_ms"], base["p99_ms"], mine["max_ms"], mine["over_1s"], mine["rss_growth_mb"],
                             mine["server_cpu_s"], mine["dropped"]))
            # The web host's longest plain request against storwebd's, run by
            # run: the goal is at most twice.
            name = "BM_VtlwebLongestBesideDribblers/clients:%d" % clients
            host_longest = [max(r["times"]) for r in runs["Vtlweb"][0]]
            own_longest = [max(r["times"]) for r in runs["Storwebd"][0]]
            results.append(webbench.aggregate(name, host_longest))
            results.append(webbench.aggregate(webbench.baseline_name(name), own_longest))
            longest.append((clients, statistics.median(host_longest), statistics.median(own_longest)))

        time.sleep(settle)
        for server, _, pid in servers:
            m = memory[server]
            m["after"] = webbench.process_figures(pid)[0]
            results.append(webbench.aggregate("BM_%sMemoryAfterDribblers" % server, [m["after"] - m["before"]], "MB",
                                              rss_before_mb=m["before"], rss_peak_mb=m["peak"],
                                              rss_after_mb=m["after"], settle_s=float(settle)))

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
        for clients, host, own_ in longest:
            print("longest plain request beside %d: vtlweb %.1f ms, storwebd %.1f ms, ratio %.2f (goal <= 2)" % (
                clients, host, own_, host / own_ if own_ else 0), file=sys.stderr)
        for server, _, _ in servers:
            m = memory[server]
            print("%s resident memory: before %.1f MB, peak %.1f MB, %d s after the last attack %.1f MB "
                  "(goal: within 50 MB of before)" % (server, m["before"], m["peak"], settle, m["after"]),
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
