#!/usr/bin/env python3
"""Lists the test suites of a GoogleTest program, once it is built, as ctest
tests: one test a suite, which runs every test of the suite in one process
(--gtest_filter=<suite>.*), named <program>.<suite> (the values of a
value-parameterized suite are each a test, <program>.<suite>.<test>). A process a test would
start the program, its shared libraries and the sanitizers' run time again
for every test, which cost more than most tests themselves; a suite's tests
still run apart from the other suites', and in parallel with them.

gtest_suites.py <program> <ctest file> <working dir> <timeout> <label> [VAR=value...]

The environment given is set for the listing as for the tests. A program
that cannot list its tests gets one test that fails, naming it, in place of
its suites: a test is never lost in silence.
"""
import os
import pathlib
import subprocess
import sys


def suites(listing):
    """The suites of --gtest_list_tests output in their order, each with
    the names of its tests."""
    found = {}
    suite = None
    for line in listing.splitlines():
        if not line:
            continue
        if not line[0].isspace():
            suite = line[:-1] if line.endswith(".") else None
            if suite is not None:
                found.setdefault(suite, [])
        elif suite is not None:
            found[suite].append(line.split()[0])
    return found


def runs(suites):
    """The tests to list: (name, filter). A suite is one test; the values of
    a value-parameterized suite ("<values>/<suite>") are the long scenarios
    of a table, and each is a test of its own, so that they run side by
    side."""
    for suite, tests in suites.items():
        if "/" in suite:
            for test in tests:
                yield f"{suite}.{test}", f"{suite}.{test}"
        else:
            yield suite, f"{suite}.*"


def quoted(text):
    """A CMake bracket argument holding the text as it stands."""
    level = "="
    while f"]{level}]" in text:
        level += "="
    return f"[{level}[{text}]{level}]"


def main():
    program, out, workdir, timeout, label = sys.argv[1:6]
    environment = sys.argv[6:]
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
    tests = list(runs(suites(listed.stdout))) if listed.returncode == 0 else []
    if not tests:
        test = f"{name}.listing"
        why = f"{name} --gtest_list_tests ended with {listed.returncode} and listed no test"
        lines.append(f"add_test({quoted(test)} /bin/sh -c {quoted('echo ' + why + '; exit 1')})")
        lines.append(f"set_tests_properties({quoted(test)} PROPERTIES LABELS {quoted(label)})")
    for run, pattern in tests:
        test = f"{name}.{run}"
        lines.append(f"add_test({quoted(test)} {quoted(program)} {quoted('--gtest_filter=' + pattern)}"
                     " --gtest_also_run_disabled_tests)")
        lines.append(f"set_tests_properties({quoted(test)} PROPERTIES {' '.join(properties)})")
    pathlib.Path(out).write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
