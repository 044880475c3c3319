#!/usr/bin/env python3
"""The commands of README.md and docs/*.md, run as written on a demo system
of their own: docs_test.py <build dir>

A command is a line of a code block that starts with "$ " (continued over
lines that end in a backslash); the lines after it, up to the next command or
the block's end, are its output as shown. Every command must end with status
0, and a shown output must be what the command prints: line for line, where
a line "..." stands for any number of lines and "..." within a line for any
text. The commands run in one shell, in the order of README.md and then of
the files of docs/ by name, from the top of a checkout whose demo runs, as a
reader goes through them. Commands in the text that change directory and
then name a path of the checkout from its top fail as well: they would run
nothing.
"""
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

import democlone


class Command:
    def __init__(self, path, line, text):
        self.path, self.line, self.text, self.shown = path, line, text, []
        self.open = text.endswith("\\")

    def where(self):
        return "%s:%d" % (self.path.relative_to(democlone.SOURCE), self.line)


def code_blocks(path):
    """The code blocks of a markdown file, each a list of (line number, text):
    fenced ones, and those indented by four spaces after a blank line."""
    blocks, current, fenced, blank = [], None, False, True
    for number, line in enumerate(path.read_text().split("\n"), 1):
        if line.lstrip().startswith("```"):
            if fenced:
                blocks.append(current)
                current = None
            else:
                current = []
            fenced = not fenced
            continue
        if fenced:
            current.append((number, line))
        elif line.startswith("    ") and (current is not None or blank):
            current = current if current is not None else []
            current.append((number, line[4:]))
        elif not line.strip() and current is not None:
            current.append((number, ""))
        elif current is not None:
            blocks.append(current)
            current = None
        blank = not line.strip()
    if current:
        blocks.append(current)
    return blocks


def commands(path):
    found = []
    for block in code_blocks(path):
        command = None
        for number, text in block:
            if text.startswith("$ "):
                command = Command(path, number, text[2:])
                found.append(command)
            elif command is not None and command.open:
                command.text += "\n" + text
                command.open = text.endswith("\\")
            elif command is not None:
                command.shown.append(text.rstrip())
        for command in found:
            while command.shown and not command.shown[-1]:
                command.shown.pop()
    return found


def line_matches(shown, actual):
    pattern = ".*".join(re.escape(part) for part in shown.split("..."))
    return re.fullmatch(pattern, actual) is not None


def output_matches(shown, actual):
    """Whether the shown lines are the actual ones, "..." taking any lines."""
    if not shown:
        return True
    if shown[0] == "...":
        return any(output_matches(shown[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and line_matches(shown[0], actual[0]) and output_matches(shown[1:], actual[1:])


def relative_after_cd(path):
    """Commands in the text (code spans as well as blocks) that change
    directory and then name a file of the checkout by its path from the top:
    after the cd that path leads nowhere."""
    found = []
    for number, line in enumerate(path.read_text().split("\n"), 1):
        for match in re.finditer(r"\bcd\s+\S+\s*(?:&&|;)([^`]*)", line):
            if re.search(r"(?:^|[\s=(])(?:build|script|data|docs)/", match.group(1)):
                found.append("%s:%d: `%s` names a path of the checkout after changing directory" %
                             (path.relative_to(democlone.SOURCE), number, match.group(0)))
    return found


def main():
    build = sys.argv[1]
    files = [democlone.SOURCE / "README.md"] + sorted((democlone.SOURCE / "docs").glob("*.md"))
    all_commands = [c for f in files for c in commands(f)]
    failures = [f for path in files for f in relative_after_cd(path)]
    with tempfile.TemporaryDirectory(prefix="docs-") as top:
        clone = democlone.Clone(top, "checkout", build)
        try:
            status, output = clone.demo()
            if status != 0:
                print("the demo failed:\n" + output, file=sys.stderr)
                sys.exit(1)
            results = pathlib.Path(top) / "results"
            results.mkdir()
            script = ["exec </dev/null"]
            for i, c in enumerate(all_commands):
                # How far the commands got, on the test's own output.
                script += ["echo %s" % shlex.quote("running %s" % c.where())]
                script += ["{ " + c.text, "} >%s/%d.out 2>&1" % (results, i), "echo $? >%s/%d.rc" % (results, i)]
            try:
                subprocess.run(["bash", "-c", "\n".join(script)], cwd=clone.root, env=democlone.environment(),
                               timeout=900)
            except subprocess.TimeoutExpired:
                failures.append("the commands did not end within 15 minutes")
            for i, c in enumerate(all_commands):
                rc = results / ("%d.rc" % i)
                out = results / ("%d.out" % i)
                actual = out.read_text(errors="replace").rstrip("\n").split("\n") if out.exists() else []
                actual = [line.rstrip() for line in actual]
                if not rc.exists():
                    failures.append("%s: `%s` did not end" % (c.where(), c.text))
                    break
                if rc.read_text().strip() != "0":
                    failures.append("%s: `%s` ended with status %s:\n%s" %
                                    (c.where(), c.text, rc.read_text().strip(), "\n".join(actual)))
                elif not output_matches(c.shown, actual):
                    failures.append("%s: `%s` printed\n%s\nwhere the text shows\n%s" %
                                    (c.where(), c.text, "\n".join(actual), "\n".join(c.shown)))
        finally:
            clone.clean_up()
    print("%d commands of %d files run" % (len(all_commands), len(files)))
    for f in failures:
        print("FAILED:", f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
