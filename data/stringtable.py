#!/usr/bin/env python3
"""Builds a module's string table from the texts file.

stringtable.py <texts file> <output .cpp> <module name> <main 0|1>

Each entry line is  <id> "<text>"; the text is taken literally between the
first and the last double quote. "absent <id>..." lines name ids that must
have no entry. The texts are converted to code page 1252. Any malformed line,
repeated id, id out of range, text over 511 characters, or absent id that has
a text stops the build.
"""
import re
import sys

ENTRY = re.compile(r'^(\d+)\s+"(.*)"\s*$')


def read_texts(path):
    entries, absent, errors = {}, set(), []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            if line.startswith('absent '):
                absent.update(int(x) for x in line.split()[1:])
                continue
            m = ENTRY.match(line)
            if not m:
                errors.append(f'{path}:{number}: not an entry: {line}')
                continue
            sid, text = int(m.group(1)), m.group(2)
            if not 1 <= sid <= 65535:
                errors.append(f'{path}:{number}: id {sid} out of range')
            elif sid in entries:
                errors.append(f'{path}:{number}: id {sid} given twice')
            try:
                encoded = text.encode('cp1252')
            except UnicodeEncodeError:
                errors.append(f'{path}:{number}: text of {sid} is not in code page 1252')
                continue
            if len(encoded) > 511:
                errors.append(f'{path}:{number}: text of {sid} is longer than 511 characters')
            entries[sid] = encoded
    for sid in sorted(absent & entries.keys()):
        errors.append(f'{path}: id {sid} is listed absent but has a text')
    return entries, absent, errors


def c_literal(data):
    out = []
    for b in data:
        if b in (0x22, 0x5C):
            out.append('\\' + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped against trigraphs
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def main():
    src, dst, module, main_flag = sys.argv[1:5]
    entries, absent, errors = read_texts(src)
    if errors:
        sys.stderr.write('\n'.join(errors) + '\n')
        return 1
    lines = [
        '// Generated from the texts file; do not edit.',
        '#include <cstddef>',
        '#include <cstdint>',
        '#include "platform/modules.h"',
        'namespace {',
        'const plat::StringEntry kStrings[] = {',
    ]
    lines += [f'  {{{sid}, {c_literal(entries[sid])}}},' for sid in sorted(entries)]
    lines += [
        '};',
        f'const plat::ModuleRegistration kModule("{module}", kStrings, sizeof kStrings / sizeof kStrings[0], '
        f'{"true" if main_flag == "1" else "false"});',
        '}  // namespace',
        '',
        '// Ids that the pages load knowing there is no entry.',
        'extern const uint32_t kAbsentStringIds[] = {' + ', '.join(str(a) for a in sorted(absent)) + '};',
        f'extern const size_t kAbsentStringIdCount = {len(absent)};',
        '',
    ]
    text = '\n'.join(lines)
    try:
        with open(dst, encoding='utf-8') as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(dst, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
