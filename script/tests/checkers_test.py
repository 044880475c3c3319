#!/usr/bin/env python3
"""The checks that judge a test run, against small fixtures of their own:
script/test-tree and script/test_results.py (a tree that lists no test, a
selection that finds none, a test that skips itself or never reports) and
cmake/check_test_sources.py (a test source with an else that GCC finds
ambiguous).

checkers_test.py <C++ compiler of the normal build>
"""
import json
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "c++"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


class TestResults(unittest.TestCase):
    """test_results.py counts only the tests that ran and passed."""

    def report(self, directory, cases):
        xml = "".join(f'<testcase name="{name}" status="{status}">{extra}</testcase>'
                      for name, status, extra in cases)
        path = pathlib.Path(directory) / "results.xml"
        path.write_text(f'<?xml version="1.0"?><testsuite>{xml}</testsuite>')
        return path

    def test_judgements(self):
        skipped = '<skipped message="SKIP_REGULAR_EXPRESSION matched"/>'
        not_found = '<skipped message="Unable to find executable"/>'
        table = [
            # what, cases, listed, status, what the output names
            ("all ran and passed", [("a", "run", ""), ("b", "run", "")], 2, 0, "2 passed, 0 failed, 0 skipped"),
            ("one failed", [("a", "run", ""), ("b", "fail", "")], 2, 1, "failed: b"),
            ("one skipped itself", [("a", "run", ""), ("b", "notrun", skipped)], 2, 1, "did not run: b"),
            ("one was never found", [("a", "run", ""), ("b", "notrun", not_found)], 2, 1, "failed: b"),
            ("one never reported", [("a", "run", "")], 2, 1, "1 of the 2 tests listed never reported"),
        ]
        with tempfile.TemporaryDirectory() as directory:
            for what, cases, listed, status, says in table:
                with self.subTest(what):
                    out = run([sys.executable, str(SOURCE / "script/test_results.py"),
                               str(self.report(directory, cases)), str(listed), "tree"])
                    self.assertEqual(out.returncode, status, out.stdout)
                    self.assertIn(says, out.stdout)

    def test_no_report_at_all(self):
        out = run([sys.executable, str(SOURCE / "script/test_results.py"), "/nonexistent/results.xml", "3", "tree"])
        self.assertEqual(out.returncode, 1, out.stdout)
        self.assertIn("no test report", out.stdout)


class TestTree(unittest.TestCase):
    """script/test-tree fails a tree that lists no test or whose test did
    not run, and tells a selection that finds nothing apart."""

    def tree(self, top, tests):
        source = pathlib.Path(top) / "source"
        source.mkdir()
        (source / "CMakeLists.txt").write_text(
            "cmake_minimum_required(VERSION 3.20)\nproject(fixture NONE)\nenable_testing()\n" + tests)
        build = pathlib.Path(top) / "build"
        configured = run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"])
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        return build

    def test_trees(self):
        passes = "add_test(NAME passes COMMAND true)\n"
        skips = "add_test(NAME skips COMMAND sh -c \"exit 77\")\nset_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)\n"
        table = [
            # what, tests, selection, status, the tree's last line
            ("a tree that lists no test", "", [], 1, "build: lists no test"),
            ("a selection that finds none", passes, ["-R", "nothing"], 2, "build: no test of this selection"),
            ("a test that skips itself", passes + skips, [], 1, "build: 1 passed, 0 failed, 1 skipped"),
            ("every test runs and passes", passes, [], 0, "build: 1 passed, 0 failed, 0 skipped"),
        ]
        for what, tests, selection, status, last in table:
            with self.subTest(what), tempfile.TemporaryDirectory() as top:
                build = self.tree(top, tests)
                out = run([str(SOURCE / "script/test-tree"), "build", *selection], cwd=top)
                self.assertEqual(out.returncode, status, out.stdout + out.stderr)
                self.assertEqual(out.stdout.rstrip("\n").split("\n")[-1], last, out.stdout)
                self.assertEqual((build / "Testing/results.txt").read_text().rstrip("\n").split("\n")[-1], last)


class CheckTestSources(unittest.TestCase):
    """check_test_sources.py fails on a warning of the compiler it reads a
    test source with, naming the source, and passes a clean one."""

    def test_sources(self):
        ambiguous = """\
            #include <gtest/gtest.h>
            TEST(Fixture, AnAssertionAfterAnIf) {
              bool armed = true;
              if (armed) EXPECT_TRUE(armed);
            }
            """
        clean = """\
            #include <gtest/gtest.h>
            TEST(Fixture, AnAssertionInBraces) {
              bool armed = true;
              if (armed) {
                EXPECT_TRUE(armed);
              }
            }
            """
        script = str(SOURCE / "cmake/check_test_sources.py")
        with tempfile.TemporaryDirectory() as top:
            top = pathlib.Path(top)
            entries = []
            for name, text in (("ambiguous", ambiguous), ("clean", clean)):
                (top / f"{name}_test.cpp").write_text(textwrap.dedent(text))
                command = [COMPILER, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-o",
                           f"CMakeFiles/fixture_tests.dir/{name}_test.cpp.o", "-c", str(top / f"{name}_test.cpp")]
                entries.append({"directory": str(top), "command": shlex.join(command),
                                "file": str(top / f"{name}_test.cpp")})
            database = top / "compile_commands.json"
            database.write_text(json.dumps(entries))
            gch = top / "gtest.hxx.gch"
            made = run([sys.executable, script, "header", str(database), str(gch), "fixture_tests"])
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            for name, status, says in (("ambiguous", 1, "ambiguous_test.cpp:4"), ("clean", 0, "")):
                with self.subTest(name):
                    stamp = top / f"{name}.read"
                    out = run([sys.executable, script, "check", str(database), str(top / f"{name}_test.cpp"),
                               str(gch), str(stamp)])
                    self.assertEqual(out.returncode != 0, status != 0, out.stdout + out.stderr)
                    self.assertIn(says, out.stdout + out.stderr)
                    self.assertEqual(stamp.exists(), status == 0)
            # A program none of whose sources the build lists is named.
            missing = run([sys.executable, script, "header", str(database), str(gch), "other_tests"])
            self.assertNotEqual(missing.returncode, 0)
            self.assertIn("no source of other_tests", missing.stdout)


if __name__ == "__main__":
    os.environ.pop("CTEST_PARALLEL_LEVEL", None)
    unittest.main(verbosity=2)
