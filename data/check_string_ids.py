#!/usr/bin/env python3
"""Checks that every string id the code loads by number has a text.

check_string_ids.py <source root> <texts file>

Looks through the C++ sources for ids passed as numbers to ResString(id, ...)
and LoadResText(id, ...), and for ids named in comments of the form
"// strings: 3029 3030"; each must have an entry or be listed absent.
"""
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stringtable import read_texts  # noqa: E402

CALL = re.compile(r'\b(?:ResString|LoadResText)\s*\(\s*(\d+)\s*,')
NOTE = re.compile(r'//\s*strings:\s*([\d\s]+)')
SKIP = {'build', 'build-asan', '.git'}


def main():
    root, texts = sys.argv[1:3]
    entries, absent, errors = read_texts(texts)
    if errors:
        print('\n'.join(errors))
        return 1
    missing = []
    used = 0
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith('build')]
        for name in files:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(base, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    ids = [int(x) for x in CALL.findall(line)]
                    for m in NOTE.finditer(line):
                        ids += [int(x) for x in m.group(1).split()]
                    for sid in ids:
                        used += 1
                        if sid not in entries and sid not in absent:
                            missing.append(f'{path}:{number}: string {sid} has no text and is not listed absent')
    if missing:
        print('\n'.join(missing))
        return 1
    print(f'{used} uses of {len(entries)} texts checked')
    return 0


if __name__ == '__main__':
    sys.exit(main())
