#!/usr/bin/env python3
"""script/demo as a newcomer runs it, in checkouts of its own beside the
build tree under test:

  demo_test.py <build dir> rerun         twice in one checkout: each run starts
                                         from the default hardware, ends with its
                                         summary, and stop ends it all
  demo_test.py <build dir> side-by-side  two checkouts at once: stop in one
                                         leaves the other running
  demo_test.py <build dir> interrupted   Ctrl-C stops what the demo started
  demo_test.py <build dir> failed-wait   a storcfg screen that never comes
                                         fails the demo with the screen it saw
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

import democlone

failures = []


def check(ok, what, output=""):
    if not ok:
        failures.append(what + ("\n--- demo output:\n" + output if output else ""))
    return ok


def finish():
    for f in failures:
        print("FAILED:", f, file=sys.stderr)
    sys.exit(1 if failures else 0)


def section(output, title, end_title):
    """The part of the demo's output from a title line up to another."""
    start = output.find(title)
    end = output.find(end_title, start + 1)
    return output[start:end] if start >= 0 and end >= 0 else ""


def answers(url):
    """Whether a server gives an HTTP answer to the URL, whatever its status."""
    try:
        urllib.request.urlopen(url, timeout=30)
        return True
    except urllib.error.HTTPError:
        return True
    except OSError:
        return False


def addresses(output):
    web = re.search(r"^demo: the web pages answer at (\S+)$", output, re.M)
    webd = re.search(r"^demo: storwebd answers at (\S+) ", output, re.M)
    return (web.group(1) if web else None), (webd.group(1) if webd else None)


def storcfg_runs(clone):
    """Whether the checkout's terminal server holds storcfg's session."""
    session = subprocess.run(["tmux", "-S", str(clone.state / "tmux"), "has-session", "-t", "storcfg"],
                             capture_output=True)
    return session.returncode == 0


def stopped_whole(clone):
    """script/demo stop ends every process on the checkout's state directory."""
    status, output = clone.demo("stop")
    check(status == 0 and output.strip() == "demo stopped", "stop ends with its word", output)
    left = clone.wait_until_none()
    check(not left, "stop ends everything the demo started:\n" + clone.describe(left))


def storcfg_cursor(clone):
    """The menu item storcfg's cursor stands on: the one drawn on a light
    background (the others are light on blue), or None."""
    pane = subprocess.run(["tmux", "-S", str(clone.state / "tmux"), "capture-pane", "-p", "-e", "-t", "storcfg"],
                          capture_output=True, text=True, env=dict(os.environ, LANG="C.UTF-8"))
    item = re.search(r"\x1b\[47m ([A-Za-z][^\x1b]*?) *\x1b", pane.stdout)
    return item.group(1) if item else None


def storcfg_waits_on_first_item(clone):
    """Whoever attaches finds storcfg on the first item of its main menu (the
    demo's last key may still be on its way: up to 10 s)."""
    cursor = None
    for _ in range(100):
        cursor = storcfg_cursor(clone)
        if cursor == "SSA Adapters":
            return
        time.sleep(0.1)
    check(False, "storcfg waits on the first item of its main menu, not on %r" % cursor)


def summary_holds(output, clone):
    """The output ends with the summary of what runs and how to stop it."""
    tail = output.rstrip("\n").split("\n")[-16:]
    text = "\n".join(tail)
    web, webd = addresses(output)
    check(text.startswith("What runs now, on the state directory " + str(clone.state)) or
          ("\nWhat runs now, on the state directory " + str(clone.state)) in text,
          "the output ends with what runs", output)
    check(tail[-1] == "Stop it all:      script/demo stop", "the last line says how to stop it", output)
    check(web is not None and ("  the web pages:  " + web) in text, "the summary names the pages' address", output)
    check(webd is not None and ("  storwebd:       " + webd + "  (user admin, password ") in text,
          "the summary names storwebd's address and its user", output)
    attach = "LANG=C.UTF-8 tmux -S %s attach -t storcfg" % (clone.state / "tmux")
    check(("  storcfg:        " + attach) in text, "the summary says how to attach to storcfg", output)
    # The command it gives reaches this checkout's storcfg.
    check(storcfg_runs(clone), "storcfg's session is where the summary says")


def run_holds(status, output, clone):
    """What every good run shows."""
    if not check(status == 0, "the demo ends with status 0", output):
        return
    check("was emptied" in output.split("\n")[0], "the demo says first that it starts afresh", output)
    web, webd = addresses(output)
    check(web is not None and answers(web), "the pages' address answers", output)
    check(webd is not None and answers(webd), "storwebd's address answers", output)
    # storwebd runs as the service that svctool installed from its
    # application directory, which holds the program.
    env = dict(democlone.environment(), SSA_STATE_DIR=str(clone.state))
    query = subprocess.run([str(clone.root / "build/platform/scctl"), "query", "SSADVN"], capture_output=True,
                           text=True, env=env)
    check(query.stdout.startswith("SSADVN state=RUNNING"), "storwebd runs as the service SSADVN: " + query.stdout)
    image = subprocess.run([str(clone.root / "build/platform/regctl"), "get",
                            "SYSTEM\\CurrentControlSet\\Services\\SSADVN", "ImagePath"],
                           capture_output=True, text=True, env=env)
    check(image.stdout.strip() == str(clone.state / "webd" / "storwebd"),
          "svctool installed storwebd from its application directory: " + image.stdout)
    # storcfg's screens stand where the demo says: its analysis of the event
    # log, and the dump with its RAID-5 array.
    analysis = section(output, "The event logger's analysis as storcfg shows it", "storcfg's configuration dump")
    check("Event Log Analysis" in analysis and "Stripe size" not in analysis,
          "storcfg's analysis of the event log is shown in its place", output)
    dump = section(output, "storcfg's configuration dump", "What runs now")
    check("Resources of the filter RAID 5" in dump, "the dump's RAID-5 part is shown", output)
    in_order(output)
    alerts_have_sources(output)
    # A terminal of 25 rows that attaches shows storcfg whole: the session
    # has no status line.
    shown = subprocess.run(["tmux", "-S", str(clone.state / "tmux"), "display", "-p", "-t", "storcfg",
                            "#{window_width}x#{window_height} status=#{status}"], capture_output=True, text=True)
    check(shown.stdout.strip() == "80x25 status=off", "storcfg's session is 80 x 25 without a status line: " +
          shown.stdout + shown.stderr)
    storcfg_waits_on_first_item(clone)
    summary_holds(output, clone)


def in_order(output):
    """What the report shows was true when it is shown, and is shown in the
    order it happened: the disk D02 is online in every view before its
    failure is told and failed, in its slot, in the view after it; no
    rebuild is shown further on than one shown below it."""
    failure = output.find("Then the disk D02 of RAID5A failed")
    if not check(failure >= 0, "the report tells D02's failure", output):
        return
    before, after = output[:failure], output[failure:]
    d02 = lambda text: re.findall(r"^00000200 .*$", text, re.M)
    check(d02(before) != [] and all(" Online " in row for row in d02(before)),
          "the physical view shown before the failure has D02 online: %s" % d02(before), output)
    check(any(row.startswith("00000200 Offline (Failed) DRW1 - 2 ") for row in d02(after)),
          "the physical view after the failure shows D02 failed in its slot: %s" % d02(after), output)
    rebuilds = [int(p) for p in re.findall(r"rebuilding-(\d+)%", output)]
    check(rebuilds == sorted(rebuilds), "no rebuild is shown further on than a later line: %s" % rebuilds, output)


def alerts_have_sources(output):
    """Every alert's SRN is in the analysis of the event log."""
    analysis = section(output, "$ storelogctl analyse", "$ cat ")
    alerts = section(output, "alerts.log\n", "\n\n")
    srns = set(re.findall(r"\(SRN: (\w+)\)", alerts))
    check(srns != set(), "the demo raised alerts", output)
    for srn in sorted(srns):
        check(re.search(r"\|%s(\||$)" % srn, analysis, re.M) is not None,
              "the alert with SRN %s has its record in the analysis" % srn, output)


def good_run(clone):
    """Runs the demo in the checkout, checks what every good run shows, and
    gives its output."""
    status, output = clone.demo()
    run_holds(status, output, clone)
    return output


def levels_before(output):
    return section(output, "$ qvxsimctl levels     (before)", "$ storencdl")


def rerun(build, top):
    clone = democlone.Clone(top, "checkout", build)
    try:
        first = good_run(clone)
        second = good_run(clone)
        # The second run starts from the default hardware, not from what the
        # first one left: the same levels before its download, a member of
        # RAID5A that fails in this run (and a spare rebuilt for it), and a
        # log with only this run's events.
        check(levels_before(first) != "" and levels_before(first) == levels_before(second),
              "the second run finds the enclosures at the default level", second)
        for output in (first, second):
            failure = output[output.find("Then the disk D02 of RAID5A failed"):]
            array = re.search(r"^  array RAID5A .*members=(\S*)", failure, re.M)
            check(array is not None and "D02" not in array.group(1) and "(rebuilding)" in array.group(1),
                  "RAID5A has lost D02 and rebuilds a hot spare in its place", output)
        view = lambda out: section(out, "$ storelogctl view", "$ storelogctl analyse")
        check(view(first).count("\n") == view(second).count("\n"),
              "the second run's log holds only its own events", view(first) + "\n---\n" + view(second))
        stopped_whole(clone)
    finally:
        clone.clean_up()


def side_by_side(build, top):
    one = democlone.Clone(top, "one", build)
    two = democlone.Clone(top, "two", build)
    try:
        good_run(one)
        output = good_run(two)
        kept = two.processes()
        stopped_whole(one)
        check(two.processes() == kept, "the other checkout's demo runs on untouched:\n" +
              two.describe(kept - two.processes()))
        check(storcfg_runs(two), "the other checkout's storcfg runs on")
        web, webd = addresses(output)
        check(web is not None and answers(web) and webd is not None and answers(webd),
              "the other checkout's web servers answer on", output)
    finally:
        one.clean_up()
        two.clean_up()


def interrupted(build, top):
    clone = democlone.Clone(top, "checkout", build)
    try:
        demo = clone.start_demo()
        seen = []
        # Ctrl-C once everything runs: storcfg is the last to start.
        for line in demo.stdout:
            seen.append(line)
            if line.startswith("demo: storcfg runs in a tmux session"):
                break
        running = clone.processes()
        check(len(running) >= 6, "the demo runs the simulator, storbase, the logger, both web servers and storcfg:\n"
              + clone.describe(running), "".join(seen))
        running_then = demo.poll() is None
        os.killpg(demo.pid, signal.SIGINT)
        democlone.progress("Ctrl-C sent to the demo's process group (the demo %s)" %
                           ("ran" if running_then else "had ended"))
        rest = demo.stdout.read()
        status = demo.wait(timeout=300)
        democlone.progress("the demo ended with %d" % status)
        output = "".join(seen) + rest
        check(status == 130, "an interrupted demo ends with status 130", output)
        check("demo: interrupted; stopping what it started" in rest, "an interrupted demo says so", output)
        left = clone.wait_until_none()
        check(not left, "an interrupted demo stops what it started:\n" + clone.describe(left), output)
    finally:
        clone.clean_up()


def failed_wait(build, top):
    clone = democlone.Clone(top, "checkout", build)
    # A storcfg that never shows its menu.
    config = clone.root / "build" / "config"
    config.unlink()
    config.mkdir()
    standin = config / "storcfg"
    standin.write_text("#!/bin/sh\necho 'a screen without the menu'\nexec sleep 600\n")
    standin.chmod(0o755)
    try:
        status, output = clone.demo()
        check(status != 0, "a wait that runs out fails the demo", output)
        check('demo: storcfg did not show "<ESCAPE> Exit" within 10 s; its screen:' in output,
              "the demo names the text it waited for", output)
        check("a screen without the menu" in output, "the demo shows the screen it saw", output)
        web, webd = addresses(output)
        check(web is not None and webd is not None, "the addresses were printed before the failure", output)
        check("'script/demo stop' ends what was started" in output, "the demo says how to end what it started",
              output)
    finally:
        clone.clean_up()
    check(not clone.processes(), "nothing is left")


def main():
    build, case = sys.argv[1], sys.argv[2]
    cases = {"rerun": rerun, "side-by-side": side_by_side, "interrupted": interrupted, "failed-wait": failed_wait}
    with tempfile.TemporaryDirectory(prefix="demo-") as top:
        cases[case](build, top)
    finish()


if __name__ == "__main__":
    main()
