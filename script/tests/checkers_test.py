#!/usr/bin/env python3
"""The checks that judge a test run, against small fixtures of their own:
script/test-tree and script/test_results.py (a tree that lists no test, a
selection that finds none, a test that skips itself or never reports),
cmake/gtest_suites.py (a GoogleTest program's suites as ctest tests: a test
that ends the process with status 0, a typed suite, a listing line it cannot
read) and cmake/check_test_sources.py (a test source with an else that GCC
finds ambiguous, a test program's source that no step reads).

checkers_test.py <C++ compiler of the normal build>
"""
import json
import os
import pathlib
import re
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


def configure(test, top, cmakelists, files=()):
    """Configures top/source, whose CMakeLists.txt is given and its other
    files (path, text), in top/build with Ninja; returns the build tree."""
    source = pathlib.Path(top) / "source"
    for path, text in (("CMakeLists.txt", cmakelists), *files):
        (source / path).parent.mkdir(parents=True, exist_ok=True)
        (source / path).write_text(textwrap.dedent(text))
    build = pathlib.Path(top) / "build"
    configured = run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja"])
    test.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
    return build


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
        return configure(self, top, "cmake_minimum_required(VERSION 3.20)\nproject(fixture NONE)\nenable_testing()\n"
                         + tests)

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


class GoogleTestSuites(unittest.TestCase):
    """A GoogleTest program's suites as ctest tests (gtest_suites.py): each
    suite passes only when GoogleTest reports each of its listed tests
    passed, every suite of the listing is a test, typed ones too, and a
    listing it cannot read fails."""

    PROGRAM = """\
        #include <gtest/gtest.h>
        #include <cstdlib>
        TEST(Passes, Holds) { EXPECT_EQ(1 + 1, 2); }
        TEST(Fails, Holds) { EXPECT_EQ(1 + 1, 3); }
        // The process ends with status 0 in the suite's first test: its
        // second never runs.
        TEST(EndsEarly, First) { std::exit(0); }
        TEST(EndsEarly, Second) { EXPECT_EQ(1 + 1, 2); }
        template <typename T> class Typed : public testing::Test {};
        using Types = testing::Types<int, char>;
        TYPED_TEST_SUITE(Typed, Types);
        TYPED_TEST(Typed, Holds) { EXPECT_EQ(TypeParam(), TypeParam()); }
        """
    SCRIPT = str(SOURCE / "cmake/gtest_suites.py")

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.TemporaryDirectory()
        source = pathlib.Path(cls.top.name) / "fixture_test.cpp"
        source.write_text(textwrap.dedent(cls.PROGRAM))
        cls.program = str(pathlib.Path(cls.top.name) / "fixture_tests")
        built = run([COMPILER, "-std=c++20", str(source), "-o", cls.program, "-lgtest_main", "-lgtest", "-pthread"])
        assert built.returncode == 0, built.stdout + built.stderr

    @classmethod
    def tearDownClass(cls):
        cls.top.cleanup()

    def tree(self, top, program):
        """A tree whose tests are the program's suites."""
        suites = pathlib.Path(top) / "suites.cmake"
        listed = run([sys.executable, self.SCRIPT, "list", program, str(suites), top, "60", "fixture"])
        self.assertEqual(listed.returncode, 0, listed.stdout + listed.stderr)
        return configure(self, top, f"""\
            cmake_minimum_required(VERSION 3.20)
            project(fixture NONE)
            enable_testing()
            include([[{suites}]])
            """)

    def test_a_suite_passes_only_when_each_listed_test_passed(self):
        with tempfile.TemporaryDirectory() as top:
            build = self.tree(top, self.program)
            out = run([str(SOURCE / "script/test-tree"), "build"], cwd=top)
            self.assertEqual(out.returncode, 1, out.stdout + out.stderr)
            failed = re.search(r"^build: failed: (.*)$", out.stdout, re.M)
            self.assertEqual(sorted(failed[1].split()) if failed else None,
                             ["fixture_tests.EndsEarly", "fixture_tests.Fails"], out.stdout)
            self.assertIn("fixture_tests ended with status 0 without GoogleTest's report", out.stdout)
            self.assertEqual(out.stdout.rstrip("\n").split("\n")[-1], "build: 3 passed, 2 failed, 0 skipped")
            listed = run(["ctest", "-N"], cwd=build).stdout
            for suite in ("Passes", "Typed/0", "Typed/1"):
                self.assertIn(f"fixture_tests.{suite}\n", listed)

    def test_runs(self):
        table = [
            # what, filter, listed tests, status, what the output says
            ("every listed test passed", "Passes.*", ["Passes.Holds"], 0, "[  PASSED  ] 1 test."),
            ("the process ended with status 0 before all ran", "EndsEarly.*", ["EndsEarly.First", "EndsEarly.Second"],
             1, "ended with status 0 without GoogleTest's report"),
            ("a listed test the program did not run", "Passes.*", ["Passes.Holds", "Passes.Gone"], 1,
             "never run: Passes.Gone"),
            ("a test failed", "Fails.*", ["Fails.Holds"], 1, "did not pass: Fails.Holds"),
        ]
        for what, pattern, tests, status, says in table:
            with self.subTest(what):
                out = run([sys.executable, self.SCRIPT, "run", self.program, pattern, *tests])
                self.assertEqual(out.returncode, status, out.stdout + out.stderr)
                self.assertIn(says, out.stdout)

    def test_listings(self):
        table = [
            # what, the program's listing, the tests listed
            ("each value of a value-parameterized suite a test",
             "Prefix/Valued.\n  Case/0  # GetParam() = 4\n  Case/1  # GetParam() = 5\n",
             ["listing_tests.Prefix/Valued.Case/0", "listing_tests.Prefix/Valued.Case/1"]),
            ("a line that is no suite or test", "Plain.\n  Holds\nPlain.Holds failed to register\n",
             ["listing_tests.listing"]),
            ("no test", "", ["listing_tests.listing"]),
        ]
        for what, listing, tests in table:
            with self.subTest(what), tempfile.TemporaryDirectory() as top:
                program = pathlib.Path(top) / "listing_tests"
                program.write_text(f"#!/bin/sh\ncat <<'EOF'\n{listing}EOF\n")
                program.chmod(0o755)
                build = self.tree(top, str(program))
                out = run(["ctest", "-N"], cwd=build)
                self.assertEqual(re.findall(r"Test +#\d+: (\S+)", out.stdout), tests, out.stdout)


class CheckTestSources(unittest.TestCase):
    """check_test_sources.py fails on a warning of the compiler it reads a
    test source with, naming the source, and passes a clean one; the build
    that reads the sources fails on a test program's source that no step
    reads."""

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

    def test_every_source_is_read(self):
        """The build that reads the sources fails when a test program's
        source, whatever way it came, is one that no step reads."""
        top_level = """\
            cmake_minimum_required(VERSION 3.20)
            project(fixture CXX)
            set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
            set(SSA_UNIT_TESTS OFF)
            find_package(Python3 REQUIRED COMPONENTS Interpreter)
            find_package(GTest REQUIRED)
            include(cmake/ssa.cmake)
            add_library(ssa_testsupport INTERFACE)
            add_subdirectory(tests)
            """
        # The tests folder takes in a folder of its own below it where a row
        # puts one.
        files = [("tests/CMakeLists.txt",
                  "ssa_add_test(fixture_tests LABEL fixture SOURCES one_test.cpp)\n"
                  "if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/nested)\n  add_subdirectory(nested)\nendif()\n")]
        files += [(f"tests/{name}_test.cpp", "#include <gtest/gtest.h>\nTEST(A, B) {}\n")
                  for name in ("one", "late", "other")]
        gtest_main = "target_link_libraries({} PRIVATE GTest::gtest GTest::gtest_main)\n"
        table = [
            # what, added at the end of the top folder, files of its own, status, the source named
            ("every source read", "", [], 0, None),
            ("a source added after its program's folder chose those to read",
             "target_sources(fixture_tests PRIVATE tests/late_test.cpp)", [], 1, "tests/late_test.cpp"),
            ("a program that links GoogleTest's main without ssa_add_test",
             "add_executable(other_tests EXCLUDE_FROM_ALL tests/other_test.cpp)\n" + gtest_main.format("other_tests"),
             [], 1, "tests/other_test.cpp"),
            ("such a program two folders below the top",
             "", [("tests/nested/CMakeLists.txt",
                   "add_executable(nested_tests EXCLUDE_FROM_ALL nested_test.cpp)\n"
                   + gtest_main.format("nested_tests")),
                  ("tests/nested/nested_test.cpp", "#include <gtest/gtest.h>\nTEST(A, C) {}\n")],
             1, "tests/nested/nested_test.cpp"),
            ("a source the build writes",
             "add_custom_command(OUTPUT written_test.cpp COMMAND ${CMAKE_COMMAND} -E touch written_test.cpp)\n"
             "target_sources(fixture_tests PRIVATE ${CMAKE_BINARY_DIR}/written_test.cpp)", [], 0, None),
        ]
        for what, added, own, status, named in table:
            with self.subTest(what), tempfile.TemporaryDirectory() as top:
                (pathlib.Path(top) / "source").mkdir()
                (pathlib.Path(top) / "source/cmake").symlink_to(SOURCE / "cmake")
                build = configure(self, top, top_level + added + "\n", files + own)
                out = run(["ninja", "-C", str(build), "test_sources_complete"])
                self.assertEqual(out.returncode, status, out.stdout + out.stderr)
                if named:
                    self.assertIn(f"source/{named}\n", out.stdout)
                    self.assertNotIn("one_test.cpp", out.stdout)


if __name__ == "__main__":
    os.environ.pop("CTEST_PARALLEL_LEVEL", None)
    unittest.main(verbosity=2)
