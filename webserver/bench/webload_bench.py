#!/usr/bin/env python3
"""The two web servers, the web host vtlweb (with the pages' plug-in) and the
standalone server storwebd, each beside nginx serving the same picture on a
port of its own in the same run, loaded by ab (HTTP/1.0): one client, 64
clients, and 64 clients while 4 slow clients hold connections open, each
sending one header line every 2 s and never the end of its request (a slow
client the server drops connects again).

Each figure is the median over the repetitions of one ab run's time per
request across all clients (its baseline is nginx's), with the requests per
second, the 99th percentile of the request times and its ratio to nginx's,
the longest connect and the connections that took a second or more (an
attempt that a full listen queue dropped is tried again a second later),
the requests not answered with 200, and how often the server dropped a slow
client. (The system's count of dropped connection attempts is reported too,
but counts every program on the machine.) A table goes to standard error; script/bench reads the JSON.
Takes the options script/bench passes (--benchmark_repetitions=N,
--benchmark_out=FILE)."""
import os
import shutil
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webbench  # noqa: E402

PASSWORD = "l0adPw"
PICTURE = "/background.gif"
SLOW_CLIENTS = 4
SLOW_PAUSE = 2.0
ONE_CLIENT_REQUESTS = 2000
MANY_REQUESTS = 10000
MANY = 64


class SlowClients:
    """Clients that send a request line, then a header line every `pause`
    seconds and never the empty line that ends the request."""

    def __init__(self, port, count=SLOW_CLIENTS, pause=SLOW_PAUSE):
        self.port, self.count, self.pause = port, count, pause
        self.stopping = threading.Event()
        self.dropped = 0
        self.lock = threading.Lock()
        self.threads = []

    def run(self):
        while not self.stopping.is_set():
            try:
                s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            except OSError:
                time.sleep(0.1)
                continue
            try:
                s.sendall(("GET %s HTTP/1.0\r\n" % PICTURE).encode())
                line = 0
                while not self.stopping.wait(self.pause):
                    s.settimeout(0)
                    try:
                        if s.recv(4096) == b"":
                            raise ConnectionError("closed")
                    except BlockingIOError:
                        pass
                    s.settimeout(5)
                    line += 1
                    s.sendall(b"X-Slow: %d\r\n" % line)
            except OSError:
                with self.lock:
                    self.dropped += 1
            finally:
                s.close()

    def __enter__(self):
        for _ in range(self.count):
            t = threading.Thread(target=self.run, daemon=True)
            t.start()
            self.threads.append(t)
        time.sleep(0.5)  # connected and holding before the load starts
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        for t in self.threads:
            t.join()


def load(port, requests, clients, slow=False):
    drops = webbench.listen_drops()
    url = "http://127.0.0.1:%d%s" % (port, PICTURE)
    if slow:
        with SlowClients(port) as s:
            figures = webbench.ab(url, requests, clients)
        figures["slow_dropped"] = s.dropped
    else:
        figures = webbench.ab(url, requests, clients)
    figures["listen_drops"] = webbench.listen_drops() - drops
    return figures


def main():
    started = webbench.start(sys.argv[1:], "wld")
    if started is None:
        return 1
    reps, out_file, state, env = started
    nginx = vtlweb = None
    try:
        picture = webbench.PICTURE_FILE
        host_site, own = webbench.lay_sites(state)
        root = os.path.join(state, "nginx")
        os.makedirs(root)
        shutil.copy(picture, os.path.join(root, "background.gif"))
        os.chmod(root, 0o755)

        nginx, nginx_port = webbench.start_nginx(state, root)
        vtlweb, vtlweb_port = webbench.start_vtlweb(env, state, host_site)
        storwebd_port = webbench.start_storwebd(env, own, PASSWORD)

        cases = []
        for server, port in (("Vtlweb", vtlweb_port), ("Storwebd", storwebd_port)):
            cases += [
                ("BM_%sPicture/clients:1" % server, port, ONE_CLIENT_REQUESTS, 1, False),
                ("BM_%sPicture/clients:%d" % (server, MANY), port, MANY_REQUESTS, MANY, False),
                ("BM_%sPictureBesideSlowClients/clients:%d" % (server, MANY), port, MANY_REQUESTS, MANY, True),
            ]
        results = []
        rows = []
        failed_cases = []  # those where ab measured nothing
        for name, port, requests, clients, slow in cases:
            own_runs, base_runs = [], []
            for _ in range(reps):  # interleaved, so that both see the same machine
                own_runs.append(load(port, requests, clients, slow))
                base_runs.append(load(nginx_port, requests, clients, slow))

            def median(runs, key):
                return statistics.median(r.get(key, 0) for r in runs)

            def worst(runs, key):
                return max(r.get(key, 0) for r in runs)

            p99, base_p99 = median(own_runs, "p99"), median(base_runs, "p99")
            for run_name, runs, extra in (
                    (name, own_runs, {"p99_ratio": p99 / base_p99 if base_p99 else 0.0}),
                    (webbench.baseline_name(name), base_runs, {})):
                results.append(webbench.aggregate(
                    run_name, [r["per_request"] for r in runs], items_per_second=median(runs, "rate"),
                    p99_ms=median(runs, "p99"), connect_max_ms=float(worst(runs, "connect_max")),
                    not_answered=float(worst(runs, "failed")), slow_connects=float(worst(runs, "slow_connects")),
                    listen_drops=float(worst(runs, "listen_drops")),
                    slow_dropped=float(median(runs, "slow_dropped")), **extra))
            rate, base_rate = median(own_runs, "rate"), median(base_runs, "rate")
            rows.append((name, rate, base_rate, p99, base_p99, worst(own_runs, "failed"),
                         worst(own_runs, "slow_connects"), worst(own_runs, "connect_max"),
                         median(own_runs, "slow_dropped"), worst(own_runs, "listen_drops")))
            errors = [r["error"] for r in own_runs + base_runs if "error" in r]
            if errors:
                print("%s: ab: %s" % (name, errors[0]), file=sys.stderr)
                failed_cases.append(name)

        print("%-46s %7s %7s %6s %7s %7s %6s %6s %6s %7s %5s %6s" % (
            "case", "req/s", "nginx", "ratio", "p99 ms", "nginx", "ratio", "unans", "conn1s", "connmax", "slow",
            "sysdrp"), file=sys.stderr)
        for name, rate, base_rate, p99, base_p99, failed, slow_connects, connect, slow, drops in rows:
            print("%-46s %7.0f %7.0f %6.2f %7.2f %7.2f %6.2f %6d %6d %7d %5d %6d" % (
                name, rate, base_rate, rate / base_rate if base_rate else 0, p99, base_p99,
                p99 / base_p99 if base_p99 else 0, failed, slow_connects, connect, slow, drops), file=sys.stderr)
        print("unans: requests not answered with 200 (worst run); conn1s: connections that took 1 s or more; "
              "connmax: the longest connect (ms); slow: slow clients the server dropped (median); sysdrp: "
              "the system's dropped connection attempts meanwhile, of every program", file=sys.stderr)
        webbench.write_report("webload_bench", results, out_file)
        if failed_cases:
            print("FAILED: " + ", ".join(failed_cases), file=sys.stderr)
            return 1
        return 0
    finally:
        webbench.finish(env, state, vtlweb, nginx)


if __name__ == "__main__":
    sys.exit(main())
