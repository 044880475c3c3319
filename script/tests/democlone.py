"""A checkout for the demo's tests: a temporary directory laid out as a
checkout whose build/ holds the build tree under test, so that script/demo
runs there as written, with a state directory, a terminal server and ports of
its own. script/setup and the build scripts do nothing there: the tree is
built.
"""
import os
import pathlib
import signal
import subprocess
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def progress(what):
    """One line of how far a test got, shown at once."""
    print(f"[{time.strftime('%H:%M:%S')}] {what}", flush=True)


def environment():
    """The environment of a user's shell that has not yet set up the tools."""
    env = {k: v for k, v in os.environ.items() if k not in ("SSA_STATE_DIR", "TMUX", "TMUX_PANE")}
    env["LANG"] = "C.UTF-8"
    return env


class Clone:
    def __init__(self, top, name, build):
        self.root = pathlib.Path(top) / name
        self.state = self.root / "build" / "demo-state"
        (self.root / "script").mkdir(parents=True)
        (self.root / "build").mkdir()
        for entry in SOURCE.iterdir():
            if entry.name not in ("script", "build", ".git", "node_modules") and not entry.name.startswith("build"):
                (self.root / entry.name).symlink_to(entry)
        (self.root / "script" / "demo").symlink_to(SOURCE / "script" / "demo")
        for stub in ("setup", "build", "build-normal"):
            path = self.root / "script" / stub
            path.write_text("#!/bin/sh\nexit 0\n")
            path.chmod(0o755)
        for entry in pathlib.Path(build).iterdir():
            if entry.name != "demo-state":
                (self.root / "build" / entry.name).symlink_to(entry)

    def demo(self, *args, timeout=900):
        """Runs script/demo; its status and its output (standard error after
        standard output). Each run is told as it starts and ends, so that a
        test that runs out of time shows how far it got."""
        what = " ".join(["script/demo", *args])
        progress(f"{what} in {self.root.name} ...")
        started = time.monotonic()
        run = subprocess.run([str(self.root / "script" / "demo"), *args], cwd=self.root, env=environment(),
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
        progress(f"{what} in {self.root.name} ended with {run.returncode} after {time.monotonic() - started:.0f} s")
        return run.returncode, run.stdout + run.stderr

    def start_demo(self):
        """Starts script/demo in a session of its own, as a terminal runs a
        command: Ctrl-C there reaches its whole process group."""
        progress(f"script/demo in {self.root.name}, in a session of its own ...")
        return subprocess.Popen([str(self.root / "script" / "demo")], cwd=self.root, env=environment(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, start_new_session=True)

    def processes(self):
        """The processes that run on this checkout's state directory."""
        want = b"SSA_STATE_DIR=" + bytes(self.state)
        found = set()
        for entry in pathlib.Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if want in environ:
                found.add(int(entry.name))
        return found

    def wait_until_none(self, seconds=30):
        """Waits for the state directory's processes to end; those left."""
        deadline = time.monotonic() + seconds
        while True:
            left = self.processes()
            if not left or time.monotonic() > deadline:
                return left
            time.sleep(0.2)

    def describe(self, pids):
        lines = []
        for pid in sorted(pids):
            try:
                cmdline = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode()
            except OSError:
                cmdline = "(gone)"
            lines.append(f"  {pid} {cmdline}")
        return "\n".join(lines)

    def clean_up(self):
        """Stops what the demo left, and as a last resort ends the processes
        this test's demo started."""
        try:
            self.demo("stop", timeout=120)
        except subprocess.TimeoutExpired:
            pass
        for pid in self.wait_until_none(10):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
