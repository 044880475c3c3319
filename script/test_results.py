#!/usr/bin/env python3
"""What ctest's JUnit report of one build tree says: the tests that passed,
failed and did not run (skipped by the test itself, disabled, or not found),
set against the number of tests the selection listed.

    test_results.py <report.xml> <listed> <tree>

Prints one line of counts, then the names of every test that failed or did
not run; exits 1 when one failed, one did not run, or fewer passed than were
listed (a test that never reported counts as not run), else 0. The last line
is "<tree>: P passed, F failed, S skipped"."""
import sys
import xml.etree.ElementTree as ET


def main():
    report, listed, tree = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    passed, failed, skipped = [], [], []
    try:
        cases = ET.parse(report).getroot().iter("testcase")
    except (OSError, ET.ParseError) as error:
        print("%s: no test report (%s)" % (tree, error))
        cases = []
    for case in cases:
        name, status = case.get("name"), case.get("status")
        reason = case.find("skipped")
        if status == "run":
            passed.append(name)
        elif status == "fail" or (reason is not None and reason.get("message", "").startswith("Unable to find")):
            failed.append(name)
        else:
            # Skipped by its own choice (GTEST_SKIP, exit 77), disabled, or
            # not run for another reason: none of them proved anything.
            why = reason.get("message") if reason is not None else status
            skipped.append("%s (%s)" % (name, why))
    missing = listed - len(passed) - len(failed) - len(skipped)
    if failed:
        print("%s: failed: %s" % (tree, " ".join(failed)))
    if skipped:
        print("%s: did not run: %s" % (tree, " ".join(skipped)))
    if missing > 0:
        print("%s: %d of the %d tests listed never reported" % (tree, missing, listed))
    print("%s: %d passed, %d failed, %d skipped" % (tree, len(passed), len(failed), len(skipped) + max(missing, 0)))
    return 1 if failed or skipped or len(passed) < listed else 0


if __name__ == "__main__":
    sys.exit(main())
