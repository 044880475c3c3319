#!/usr/bin/env python3
"""Reads the sources of the GoogleTest programs that a build tree does not
build (SSA_UNIT_TESTS off) with that tree's compiler and the very commands
its build would compile them with (compile_commands.json), stopping where
the code would be made (-fsyntax-only): a warning of this compiler about a
test program fails here, as it fails a build that compiles them, for a
fraction of that build's time. GoogleTest's headers are read once, into a
precompiled header that every source takes first, as the programs' own
build does.

check_test_sources.py <compile_commands.json> <program>...
"""
import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile


def syntax_commands(database, programs):
    """Each source of the programs as (directory, file, compile command
    without its output and file); the programs of which none was found."""
    found = {program: 0 for program in programs}
    commands = []
    with open(database) as f:
        entries = json.load(f)
    for entry in entries:
        args = shlex.split(entry["command"])
        out = args.index("-o")
        obj = "/" + args[out + 1]
        program = next((p for p in programs if f"/CMakeFiles/{p}.dir/" in obj), None)
        if program is None:
            continue
        found[program] += 1
        del args[out:out + 2]
        args.remove("-c")
        args.remove(entry["file"])
        commands.append((entry["directory"], entry["file"], args))
    return commands, [program for program, n in found.items() if n == 0]


def precompile(commands, directory):
    """GoogleTest's headers, precompiled with the options that every command
    shares; the options that take them."""
    header = pathlib.Path(directory) / "gtest.hxx"
    header.write_text("#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n")
    shared = set.intersection(*(set(args) for _, _, args in commands))
    args = [a for a in commands[0][2] if a in shared or not a.startswith(("-D", "-I"))]
    subprocess.run(args + ["-x", "c++-header", str(header), "-o", f"{header}.gch"], check=True,
                   stdin=subprocess.DEVNULL)
    return ["-include", str(header)]


def main():
    database, programs = sys.argv[1], sys.argv[2:]
    commands, missing = syntax_commands(database, programs)
    if missing:
        print(f"no source of {' '.join(missing)} in {database}")
        return 1

    with tempfile.TemporaryDirectory() as directory:
        first = precompile(commands, directory)

        def check(command):
            cwd, file, args = command
            return subprocess.run(args + first + ["-fsyntax-only", file], cwd=cwd, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            runs = list(pool.map(check, commands))
    failed = 0
    for (_, file, _), run in zip(commands, runs):
        if run.returncode != 0:
            failed += 1
            print(f"{file}:\n{run.stdout}{run.stderr}")
    print(f"{os.path.basename(commands[0][2][0])} read {len(commands)} sources of {len(programs)} test programs;"
          f" {failed} of them gave errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
