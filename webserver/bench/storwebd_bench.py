#!/usr/bin/env python3
"""storwebd beside nginx serving the same bytes on another free loopback port,
both loaded by ab (HTTP/1.0): a picture and a logged-in page, with 1 and 8
clients at once; and a good client's requests while 20 silent clients hold
connections open, against none. Each figure is the time of one request (ab's
mean for one run; the median over the repetitions) with the throughput, and
each has its baseline run beside it. Takes the options script/bench passes
(--benchmark_repetitions=N, --benchmark_out=FILE); writes the same JSON."""
import base64
import os
import shutil
import socket
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webbench  # noqa: E402

PASSWORD = "b3nchPw"
REQUESTS = 2000


def ab(url, clients, auth=None):
    figures = webbench.ab(url, REQUESTS, clients, auth)
    if figures["failed"] or "error" in figures:
        raise RuntimeError("ab saw failures: %s" % figures)
    return figures["per_request"] * clients, figures["rate"]


def fetch_latency(port, path, count=300):
    times = webbench.fetch_times(port, path, count)[0]
    return statistics.median(times), 1000 / statistics.mean(times)


def main():
    started = webbench.start(sys.argv[1:], "wdb")
    if started is None:
        return 1
    reps, out_file, state, env = started
    nginx = None
    try:
        web = os.path.join(state, "web")
        os.makedirs(os.path.join(web, "gifs"))
        picture = os.path.join(webbench.BUILD, "webcfg/site/background.gif")
        shutil.copy(picture, os.path.join(web, "gifs/backgrou.gif"))
        port = webbench.start_storwebd(env, web, PASSWORD)
        page_path = "/ssa?pageid=20"
        # The page's bytes as storwebd answers them, for nginx to serve.
        s = socket.create_connection(("127.0.0.1", port))
        auth = base64.b64encode(("admin:" + PASSWORD).encode()).decode()
        s.sendall(("GET %s HTTP/1.0\r\nHost: 127.0.0.1:%d\r\nAuthorization: Basic %s\r\n\r\n"
                   % (page_path, port, auth)).encode())
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
        s.close()
        if not answer.startswith(b"HTTP/1.0 200 "):
            raise RuntimeError("the page was not served: %r" % answer[:200])
        body = answer.split(b"\r\n\r\n", 1)[1]
        root = os.path.join(state, "nginx")
        os.makedirs(os.path.join(root, "gifs"))
        shutil.copy(picture, os.path.join(root, "gifs/backgrou.gif"))
        with open(os.path.join(root, "page.htm"), "wb") as f:
            f.write(body)
        nginx, nport = webbench.start_nginx(state, root)

        mine = "http://127.0.0.1:%d" % port
        theirs = "http://127.0.0.1:%d" % nport
        cases = [
            ("BM_Picture/clients:1", lambda: ab(mine + "/backgrou.gif", 1), lambda: ab(theirs + "/gifs/backgrou.gif", 1)),
            ("BM_Picture/clients:8", lambda: ab(mine + "/backgrou.gif", 8), lambda: ab(theirs + "/gifs/backgrou.gif", 8)),
            ("BM_LoggedInPage/clients:1", lambda: ab(mine + page_path, 1, "admin:" + PASSWORD),
             lambda: ab(theirs + "/page.htm", 1)),
            ("BM_LoggedInPage/clients:8", lambda: ab(mine + page_path, 8, "admin:" + PASSWORD),
             lambda: ab(theirs + "/page.htm", 8)),
        ]

        def with_silent():
            silent = [socket.create_connection(("127.0.0.1", port)) for _ in range(20)]
            try:
                return fetch_latency(port, "/backgrou.gif")
            finally:
                for c in silent:
                    c.close()

        cases.append(("BM_GoodClientBesideSilentOnes", with_silent, lambda: fetch_latency(port, "/backgrou.gif")))

        results = []
        for name, run, baseline in cases:
            own, base = [], []
            for _ in range(reps):  # interleaved, so that both see the same machine
                own.append(run())
                base.append(baseline())
            for run_name, values in ((name, own), (webbench.baseline_name(name), base)):
                results.append(webbench.aggregate(run_name, [v[0] for v in values],
                                                  items_per_second=statistics.median(v[1] for v in values)))
        webbench.write_report("storwebd_bench", results, out_file)
        return 0
    finally:
        webbench.finish(env, state, nginx)


if __name__ == "__main__":
    sys.exit(main())
