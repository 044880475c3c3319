"""What the web servers' benchmarks share: free loopback ports, the build's
tools, nginx serving a directory on a port of its own, ab's figures, and the
JSON that script/bench reads (Google Benchmark's form, each case beside its
_Baseline)."""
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
NGINX = "/usr/sbin/nginx"
STORWEBD_KEY = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tool(env, *args, stdin=None):
    """Runs a program of the build tree (path relative to it) to its end."""
    return subprocess.run([os.path.join(BUILD, args[0])] + list(args[1:]), env=env, input=stdin,
                          capture_output=True, text=True, check=True)


def wait_listening(port, tries=200):
    for _ in range(tries):
        try:
            socket.create_connection(("127.0.0.1", port)).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


PICTURE_FILE = os.path.join(BUILD, "webcfg/site/background.gif")


def lay_sites(state):
    """The two servers' directories under `state`: the web host's, the site
    as it is built, and storwebd's, with the picture under gifs/ by its cut
    name: (host site, storwebd's directory)."""
    host_site = os.path.join(state, "host")
    shutil.copytree(os.path.join(BUILD, "webcfg/site"), host_site, symlinks=True)
    own = os.path.join(state, "web")
    os.makedirs(os.path.join(own, "gifs"))
    shutil.copy(PICTURE_FILE, os.path.join(own, "gifs/backgrou.gif"))
    return host_site, own


def start_nginx(state, root):
    """nginx with one worker serving `root` on a free loopback port: (process, port)."""
    port = free_port()
    conf = os.path.join(state, "nginx.conf")
    with open(conf, "w") as f:
        f.write("worker_processes 1;\npid %s/nginx.pid;\nerror_log %s/nginx.err;\n"
                "events { worker_connections 1024; }\nhttp {\n  access_log off;\n  default_type text/html;\n"
                "  types { image/gif gif; }\n  client_body_temp_path %s/tmp;\n"
                "  server {\n    listen 127.0.0.1:%d;\n    root %s;\n  }\n}\n" % (state, state, state, port, root))
    process = subprocess.Popen([NGINX, "-p", state, "-c", conf, "-g", "daemon off;"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port)
    return process, port


def start_storwebd(env, web, password):
    """storwebd as its service on a free loopback port, serving `web`, with
    the user admin; its port."""
    port = free_port()
    tool(env, "platform/regctl", "set", STORWEBD_KEY, "AppDirectory", "sz", web)
    tool(env, "platform/regctl", "set", STORWEBD_KEY, "AppPortNumber", "sz", str(port))
    tool(env, "platform/regctl", "set", STORWEBD_KEY, "AppBindAddress", "sz", "127.0.0.1")
    tool(env, "webserver/storwebuser", "add", "admin", "admin", stdin=password + "\n")
    tool(env, "platform/scctl", "create", "SSADVN", os.path.join(BUILD, "webserver/storwebd"))
    tool(env, "platform/scctl", "start", "SSADVN")
    wait_listening(port)
    return port


def start_vtlweb(env, state, web):
    """The web host with the pages' plug-in on a free loopback port, serving
    `web`: (process, port)."""
    port_file = os.path.join(state, "vtlweb.port")
    log = open(os.path.join(state, "vtlweb.log"), "w")
    process = subprocess.Popen([os.path.join(BUILD, "platform/vtlweb/vtlweb"), "--plugin",
                                os.path.join(BUILD, "webcfg/libstorpages.so"), "--port", "0",
                                "--port-file", port_file, "--dir", web], env=env, stdout=log, stderr=log)
    for _ in range(200):
        if os.path.exists(port_file) and open(port_file).read().strip():
            break
        time.sleep(0.05)
    return process, int(open(port_file).read())


def fetch_times(port, path, count, pause=0.0):
    """The times (ms) of `count` requests of `path`, one after another, each
    on a connection of its own and read to its end: (times, the answers
    that did not begin with a 200 status line)."""
    times, failed = [], 0
    request = ("GET %s HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path, port)).encode()
    for _ in range(count):
        t0 = time.perf_counter()
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(request)
        head = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            head = head or chunk
        s.close()
        times.append((time.perf_counter() - t0) * 1000)
        if not head.startswith(b"HTTP/1.0 200 "):
            failed += 1
        if pause:
            time.sleep(pause)
    return times, failed


def listener_pid(port):
    """The process listening on a loopback port, as ss names it; None when
    none is found."""
    out = subprocess.run(["ss", "-Hltnp", "sport = :%d" % port], capture_output=True, text=True).stdout
    m = re.search(r"pid=(\d+)", out)
    return int(m.group(1)) if m else None


def process_figures(pid):
    """A process's resident memory (MB) and processor time (s) so far."""
    rss = 0.0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return rss, cpu


def stop_storwebd(env):
    subprocess.run([os.path.join(BUILD, "platform/scctl"), "stop", "SSADVN"], env=env, capture_output=True)


def finish(env, state, *processes):
    """The end of a run: storwebd stopped, the other servers' processes
    ended, the state directory gone."""
    stop_storwebd(env)
    for process in processes:
        if process:
            process.terminate()
            process.wait()
    shutil.rmtree(state, ignore_errors=True)


def listen_drops():
    """The system's count of connections its listen queues dropped."""
    try:
        with open("/proc/net/netstat") as f:
            lines = f.read().splitlines()
    except OSError:
        return 0
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], values.split()[1:]))
            return int(table.get("ListenOverflows", 0)) + int(table.get("ListenDrops", 0))
    return 0


def ab(url, requests, clients, auth=None, timeout=30):
    """One ab run. A dict: rate (requests/s), per_request (ms, across all
    clients), p99 (ms), connect_max (ms), slow_connects (connections that
    took a second or more: a connection attempt that a listen queue dropped
    is tried again only after a second), complete, failed (not answered,
    answered wrongly or not with 2xx)."""
    with tempfile.NamedTemporaryFile(suffix=".csv") as percentiles, \
            tempfile.NamedTemporaryFile(suffix=".tsv") as each:
        cmd = ["ab", "-q", "-r", "-s", str(timeout), "-n", str(requests), "-c", str(clients),
               "-e", percentiles.name, "-g", each.name]
        if auth:
            cmd += ["-A", auth]
        done = subprocess.run(cmd + [url], capture_output=True, text=True)
        out = done.stdout

        def number(pattern, default=0.0):
            m = re.search(pattern, out)
            return float(m.group(1)) if m else default

        complete = int(number(r"Complete requests:\s+(\d+)"))
        failed = int(number(r"Failed requests:\s+(\d+)")) + int(number(r"Non-2xx responses:\s+(\d+)"))
        result = {
            "rate": number(r"Requests per second:\s+([\d.]+)"),
            "per_request": number(r"Time per request:\s+([\d.]+) \[ms\] \(mean, across"),
            "connect_max": number(r"Connect:\s+\d+\s+\d+\s+[\d.]+\s+\d+\s+(\d+)"),
            "complete": complete,
            "failed": failed + max(0, requests - complete),
            "p99": 0.0,
        }
        try:
            with open(percentiles.name) as f:
                for line in f:
                    parts = line.strip().split(",")
                    if parts[0] == "99":
                        result["p99"] = float(parts[1])
        except (OSError, ValueError, IndexError):
            pass
        slow = 0
        try:
            with open(each.name) as f:
                next(f, None)  # starttime seconds ctime dtime ttime wait
                for line in f:
                    parts = line.split("\t")
                    if len(parts) > 2 and parts[2].strip().isdigit() and int(parts[2]) >= 1000:
                        slow += 1
        except OSError:
            pass
        result["slow_connects"] = slow
        if done.returncode != 0 and not result["rate"]:
            result["error"] = (done.stderr or out).strip().splitlines()[-1:] or ["ab failed"]
        return result


def options(argv):
    """--benchmark_repetitions=N and --benchmark_out=FILE as script/bench passes them."""
    reps, out_file = 3, None
    for a in argv:
        if a.startswith("--benchmark_repetitions="):
            reps = int(a.split("=", 1)[1])
        elif a.startswith("--benchmark_out="):
            out_file = a.split("=", 1)[1]
    return reps, out_file


def start(argv, prefix):
    """The options script/bench passes, and a fresh state directory with the
    environment that names it: (repetitions, output file, state, env); None
    when ab or nginx is missing."""
    reps, out_file = options(argv)
    if not shutil.which("ab") or not os.path.exists(NGINX):
        print("ab or nginx is missing (script/setup installs them)", file=sys.stderr)
        return None
    state = tempfile.mkdtemp(prefix=prefix)
    os.chmod(state, 0o755)  # nginx's workers read their root as another user
    return reps, out_file, state, dict(os.environ, SSA_STATE_DIR=state)


def aggregate(name, values, unit="ms", **extra):
    """The median entry of one case over its repetitions."""
    entry = {"name": name + "_median", "run_name": name, "run_type": "aggregate", "aggregate_name": "median",
             "real_time": statistics.median(values), "cpu_time": 0.0, "time_unit": unit}
    entry.update(extra)
    return entry


def baseline_name(name):
    head = name.split("/")[0]
    return head + "_Baseline" + name[len(head):]


def write_report(executable, results, out_file):
    report = {"context": {"executable": executable}, "benchmarks": results}
    if out_file:
        with open(out_file, "w") as f:
            json.dump(report, f, indent=1)
    else:
        json.dump(report, sys.stdout, indent=1)
