#!/usr/bin/env python3
"""Lists the test suites of a GoogleTest program, once it is built, as ctest
tests: one test a suite, which runs every test of the suite in one process
(--gtest_filter=<suite>.*), named <program>.<suite> (the values of a
value-parameterized suite are each a test, <program>.<suite>.<test>; each
type of a typed suite is a suite, <suite>/0, <suite>/1, ...). A process a
test would start the program, its shared libraries and the sanitizers' run
time again for every test, which cost more than most tests themselves; a
suite's tests still run apart from the other suites', and in parallel with
them.

gtest_suites.py list <program> <ctest file> <working dir> <timeout> <label> [VAR=value...]
    writes the program's ctest tests. The environment given is set for the
    listing as for the tests. A program that cannot list its tests, or
    whose listing holds a line this cannot read, gets one test that fails,
    naming it, in place of its suites: a test is never lost in silence.
gtest_suites.py run <program> <filter> <test>...
    runs the tests of one ctest test, the program's output passed on as it
    comes, and passes only when the program ends with status 0 and
    GoogleTest's report (--gtest_output=json) says that each test listed
    ran and passed: a test, or the code it drives, that ends the process
    early, even with status 0, leaves no report, and the tests after it
    never ran.
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

# The lines of --gtest_list_tests: a suite ("Suite." or, for each type of
# a typed suite, "Suite/0.  # TypeParam = int"), then its tests, indented
# ("  Test" or, in a value-parameterized suite, "  Test/0  # GetParam() =
# 4"). GoogleTest prints each on one line. gtest_main says first where its
# main() comes from.
SUITE = re.compile(r"(?P<name>[^\s.]\S*)\.(?:  # TypeParam = .*)?")
TEST = re.compile(r"  (?P<name>\S+)(?P<value>  # GetParam\(\) = .*)?")
BANNER = re.compile(r"Running main\(\) from .*")


class Unreadable(Exception):
    pass


def suites(listing):
    """The suites of --gtest_list_tests output in their order, each with the
    names of its tests and whether they take values (a value-parameterized
    suite). A line that is none of the above is Unreadable: a suite read
    wrong would be a suite without its test."""
    found = {}
    suite = None
    for line in listing.splitlines():
        if match := SUITE.fullmatch(line):
            suite = match["name"]
            found.setdefault(suite, ([], False))
        elif (match := TEST.fullmatch(line)) and suite is not None:
            tests, valued = found[suite]
            tests.append(match["name"])
            found[suite] = (tests, valued or match["value"] is not None)
        elif not BANNER.fullmatch(line) or found:
            raise Unreadable(line)
    return found


def runs(suites):
    """The tests to list: (name, filter, tests). A suite is one test; the
    values of a value-parameterized suite are the long scenarios of a table,
    and each is a test of its own, so that they run side by side."""
    for suite, (tests, valued) in suites.items():
        if valued:
            for test in tests:
                yield f"{suite}.{test}", f"{suite}.{test}", [f"{suite}.{test}"]
        else:
            yield suite, f"{suite}.*", [f"{suite}.{test}" for test in tests]


def quoted(text):
    """A CMake bracket argument holding the text as it stands."""
    level = "="
    while f"]{level}]" in text:
        level += "="
    return f"[{level}[{text}]{level}]"


def listing(program, out, workdir, timeout, label, *environment):
    name = pathlib.Path(program).name
    env = dict(os.environ)
    for item in environment:
        key, _, value = item.partition("=")
        env[key] = value
    listed = subprocess.run([program, "--gtest_list_tests"], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120)
    skipped = quoted(r"\[  SKIPPED \]")
    properties = [f"LABELS {quoted(label)}", f"WORKING_DIRECTORY {quoted(workdir)}", f"TIMEOUT {timeout}",
                  # A test that skips itself ran nothing: ctest counts it
                  # as skipped and script/test names it.
                  f"SKIP_REGULAR_EXPRESSION {skipped}"]
    if environment:
        properties.append(f"ENVIRONMENT {quoted(';'.join(environment))}")
    lines = []
    why = f"{name} --gtest_list_tests ended with {listed.returncode} and listed no test"
    try:
        tests = list(runs(suites(listed.stdout))) if listed.returncode == 0 else []
    except Unreadable as line:
        tests = []
        why = f"{name} --gtest_list_tests printed a line that is no suite or test: {line}"
    if not tests:
        test = f"{name}.listing"
        fail = 'echo "$0"; exit 1'
        lines.append(f"add_test({quoted(test)} /bin/sh -c {quoted(fail)} {quoted(why)})")
        lines.append(f"set_tests_properties({quoted(test)} PROPERTIES LABELS {quoted(label)})")
    for run, pattern, names in tests:
        test = f"{name}.{run}"
        command = [sys.executable, str(pathlib.Path(__file__).resolve()), "run", program, pattern, *names]
        lines.append(f"add_test({quoted(test)} {' '.join(quoted(arg) for arg in command)})")
        lines.append(f"set_tests_properties({quoted(test)} PROPERTIES {' '.join(properties)})")
    pathlib.Path(out).write_text("\n".join(lines) + "\n")
    return 0


def passed(report):
    """The names of the tests that GoogleTest's JSON report says ran to
    their end without a failure, and of those it holds otherwise."""
    good, bad = set(), set()
    for suite in report.get("testsuites", []):
        for test in suite.get("testsuite", []):
            name = f"{suite['name']}.{test['name']}"
            ran = test.get("status") == "RUN" and test.get("result") == "COMPLETED" and not test.get("failures")
            (good if ran else bad).add(name)
    return good, bad


def run(program, pattern, *tests):
    with tempfile.TemporaryDirectory(prefix="gtest_suite.") as directory:
        path = pathlib.Path(directory) / "report.json"
        ended = subprocess.run([program, f"--gtest_filter={pattern}", "--gtest_also_run_disabled_tests",
                                f"--gtest_output=json:{path}"]).returncode
        try:
            report = json.loads(path.read_text())
        except (OSError, ValueError):
            report = None
    sys.stdout.flush()
    if report is None:
        print(f"{pathlib.Path(program).name} ended with status {ended} without GoogleTest's report of its tests:"
              " it ended before they were all run")
        return 1
    good, bad = passed(report)
    missing = [test for test in tests if test not in good and test not in bad]
    if missing:
        print(f"never run: {' '.join(missing)}")
    if bad:
        print(f"did not pass: {' '.join(sorted(bad))}")
    if ended != 0:
        print(f"{pathlib.Path(program).name} ended with status {ended}")
    return 0 if ended == 0 and not missing and not bad else 1


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "list" and len(args) >= 5:
        return listing(*args)
    if mode == "run" and len(args) >= 2:
        return run(*args)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
