#!/usr/bin/env python3
"""Reads a source of the GoogleTest programs that a build tree does not build
(SSA_UNIT_TESTS off) with that tree's compiler and the very command its build
would compile it with (compile_commands.json), stopping where the code would
be made (-fsyntax-only): a warning of this compiler about a test program
fails the build, as it fails a build that compiles them, for a fraction of
that build's time. Each source is a step of the build of its own (the build
runs as many as it has processors and reads again only what changed).
GoogleTest's header is read once, into a precompiled header that every
source takes first, as the programs' own build does; a source that could
not take it fails instead of reading the header again unseen.

check_test_sources.py header <compile_commands.json> <header.gch> <program>...
    precompiles GoogleTest's header with the options that all the sources of
    the programs share
check_test_sources.py check <compile_commands.json> <source> <header.gch> <stamp>
    reads the source; on success touches the stamp, beside which it leaves
    the files the source includes (<stamp>.d) for the next build
check_test_sources.py complete <compile_commands.json> <read> <build dir> <stamp> <program>...
    fails, naming them, when the build compiles sources of the programs (all
    that link GoogleTest's main) that are not among those read (the file
    <read>, one a line), other than those the build writes itself (in
    <build dir>); else touches the stamp. The build that compiles the
    programs compiles every one of them: a source left out of the reading
    would go unread, and a whole program's unseen.
"""
import json
import os
import pathlib
import shlex
import subprocess
import sys


def entries(database):
    """The database's entries by source file name."""
    with open(database) as f:
        return {entry["file"]: entry for entry in json.load(f)}


def command(entry):
    """A source's (directory, compile command without its output, file and
    -c, object file)."""
    args = shlex.split(entry["command"])
    out = args.index("-o")
    obj = "/" + args[out + 1]
    del args[out:out + 2]
    args.remove("-c")
    args.remove(entry["file"])
    return entry["directory"], args, obj


def program_of(obj, programs):
    return next((p for p in programs if f"/CMakeFiles/{p}.dir/" in obj), None)


def all_found(database, objects, programs):
    """Whether every program has an object among those the database
    compiles; names those that have none."""
    missing = [p for p in programs if not any(program_of(obj, [p]) for obj in objects)]
    if missing:
        print(f"no source of {' '.join(missing)} in {database}")
    return not missing


def header(database, gch, programs):
    compiled = [command(entry) for entry in entries(database).values()]
    sources = [(d, args) for d, args, obj in compiled if program_of(obj, programs)]
    if not all_found(database, [obj for _, _, obj in compiled], programs):
        return 1
    shared = set.intersection(*(set(args) for _, args in sources))
    directory, first = sources[0]
    args = [a for a in first if a in shared or not a.startswith(("-D", "-I"))]
    gch = pathlib.Path(gch)
    hxx = gch.with_suffix("")
    hxx.write_text("#include <gtest/gtest.h>\n")
    return subprocess.run(args + ["-x", "c++-header", str(hxx), "-o", str(gch)], cwd=directory,
                          stdin=subprocess.DEVNULL).returncode


def check(database, source, gch, stamp):
    # Only this source's command is taken apart: each source is a step.
    entry = entries(database).get(source)
    if entry is None:
        print(f"{source} is not in {database}")
        return 1
    directory, args, _ = command(entry)
    hxx = str(pathlib.Path(gch).with_suffix(""))
    run = subprocess.run(args + ["-include", hxx, "-Winvalid-pch", "-fsyntax-only", "-MD", "-MF", stamp + ".d",
                                 "-MT", stamp, source], cwd=directory, stdin=subprocess.DEVNULL)
    if run.returncode != 0:
        return run.returncode
    pathlib.Path(stamp).touch()
    return 0


def complete(database, read, build, stamp, programs):
    chosen = {os.path.normpath(line) for line in pathlib.Path(read).read_text().splitlines() if line}
    build = os.path.normpath(build) + os.sep
    with open(database) as f:
        compiled = [(os.path.normpath(entry["file"]), command(entry)[2]) for entry in json.load(f)]
    unread = sorted({source for source, obj in compiled
                     if program_of(obj, programs) and not source.startswith(build) and source not in chosen})
    found = all_found(database, [obj for _, obj in compiled], programs)
    if unread:
        print("sources of the test programs that the build compiles and nothing reads:")
        print("\n".join(f"  {source}" for source in unread))
    if not found or unread:
        return 1
    pathlib.Path(stamp).touch()
    return 0


def main():
    mode = sys.argv[1]
    if mode == "header":
        return header(sys.argv[2], sys.argv[3], sys.argv[4:])
    if mode == "check":
        return check(*sys.argv[2:6])
    if mode == "complete":
        return complete(*sys.argv[2:6], sys.argv[6:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
