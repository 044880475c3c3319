#!/usr/bin/env python3
"""storwebd beside nginx serving the same bytes on another free loopback port,
both loaded by ab (HTTP/1.0): a picture and a logged-in page, with 1 and 8
clients at once; and a good client's requests while 20 silent clients hold
connections open, against none. Each figure is the time of one request (ab's
mean for one run; the median over the repetitions) with the throughput, and
each has its baseline run beside it. Takes the options script/bench passes
(--benchmark_repetitions=N, --benchmark_out=FILE); writes the same JSON."""
import base64
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEY = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters"
PASSWORD = "b3nchPw"
REQUESTS = 2000


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tool(env, *args, stdin=None):
    return subprocess.run([os.path.join(BUILD, args[0])] + list(args[1:]), env=env, input=stdin,
                          capture_output=True, text=True, check=True)


def ab(url, clients, auth=None):
    cmd = ["ab", "-q", "-n", str(REQUESTS), "-c", str(clients)]
    if auth:
        cmd += ["-A", auth]
    out = subprocess.run(cmd + [url], capture_output=True, text=True, check=True).stdout
    failed = int(re.search(r"Failed requests:\s+(\d+)", out).group(1))
    non2xx = re.search(r"Non-2xx responses:\s+(\d+)", out)
    if failed or non2xx:
        raise RuntimeError("ab saw failures:\n" + out)
    per_request = float(re.search(r"Time per request:\s+([\d.]+) \[ms\] \(mean\)", out).group(1))
    rate = float(re.search(r"Requests per second:\s+([\d.]+)", out).group(1))
    return per_request, rate


def fetch_latency(port, path, count=300):
    times = []
    request = ("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % path).encode()
    for _ in range(count):
        t0 = time.perf_counter()
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request)
        while s.recv(65536):
            pass
        s.close()
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times), 1000 / statistics.mean(times)


def main():
    reps = 3
    out_file = None
    for a in sys.argv[1:]:
        if a.startswith("--benchmark_repetitions="):
            reps = int(a.split("=", 1)[1])
        elif a.startswith("--benchmark_out="):
            out_file = a.split("=", 1)[1]
    if not shutil.which("ab") or not os.path.exists("/usr/sbin/nginx"):
        print("ab or nginx is missing (script/setup installs them)", file=sys.stderr)
        return 1
    state = tempfile.mkdtemp(prefix="wdb")
    os.chmod(state, 0o755)  # nginx's workers read their root as another user
    env = dict(os.environ, SSA_STATE_DIR=state)
    nginx = None
    try:
        web = os.path.join(state, "web")
        os.makedirs(os.path.join(web, "gifs"))
        picture = os.path.join(BUILD, "webcfg/site/background.gif")
        shutil.copy(picture, os.path.join(web, "gifs/backgrou.gif"))
        port = free_port()
        tool(env, "platform/regctl", "set", KEY, "AppDirectory", "sz", web)
        tool(env, "platform/regctl", "set", KEY, "AppPortNumber", "sz", str(port))
        tool(env, "platform/regctl", "set", KEY, "AppBindAddress", "sz", "127.0.0.1")
        tool(env, "webserver/storwebuser", "add", "admin", "admin", stdin=PASSWORD + "\n")
        tool(env, "platform/scctl", "create", "SSADVN", os.path.join(BUILD, "webserver/storwebd"))
        tool(env, "platform/scctl", "start", "SSADVN")
        page_path = "/ssa?pageid=20"
        # The page's bytes as storwebd answers them, for nginx to serve.
        s = socket.create_connection(("127.0.0.1", port))
        auth = base64.b64encode(("admin:" + PASSWORD).encode()).decode()
        s.sendall(("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Basic %s\r\n\r\n" % (page_path, auth)).encode())
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
        s.close()
        body = answer.split(b"\r\n\r\n", 1)[1]
        root = os.path.join(state, "nginx")
        os.makedirs(os.path.join(root, "gifs"))
        shutil.copy(picture, os.path.join(root, "gifs/backgrou.gif"))
        with open(os.path.join(root, "page.htm"), "wb") as f:
            f.write(body)
        nport = free_port()
        with open(os.path.join(state, "nginx.conf"), "w") as f:
            f.write("worker_processes 1;\npid %s/nginx.pid;\nerror_log %s/nginx.err;\n"
                    "events { worker_connections 256; }\nhttp {\n  access_log off;\n  default_type text/html;\n"
                    "  client_body_temp_path %s/tmp;\n  server {\n    listen 127.0.0.1:%d;\n    root %s;\n  }\n}\n"
                    % (state, state, state, nport, root))
        nginx = subprocess.Popen(["/usr/sbin/nginx", "-p", state, "-c", os.path.join(state, "nginx.conf"),
                                  "-g", "daemon off;"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", nport)).close()
                break
            except OSError:
                time.sleep(0.05)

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
            base_name = name.split("/")[0] + "_Baseline" + name[len(name.split("/")[0]):]
            for run_name, values in ((name, own), (base_name, base)):
                results.append({"name": run_name + "_median", "run_name": run_name, "run_type": "aggregate",
                                "aggregate_name": "median", "real_time": statistics.median(v[0] for v in values),
                                "cpu_time": 0.0, "time_unit": "ms",
                                "items_per_second": statistics.median(v[1] for v in values)})
        report = {"context": {"executable": "storwebd_bench"}, "benchmarks": results}
        if out_file:
            with open(out_file, "w") as f:
                json.dump(report, f, indent=1)
        else:
            json.dump(report, sys.stdout, indent=1)
        return 0
    finally:
        subprocess.run([os.path.join(BUILD, "platform/scctl"), "stop", "SSADVN"], env=env, capture_output=True)
        if nginx:
            nginx.terminate()
            nginx.wait()
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
