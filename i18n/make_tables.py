#!/usr/bin/env python3
"""Writes the catalogs compiled into the builds without libintl (Windows, the
page) from the .mo files that msgfmt made of the .po files, so that every
build reads what msgfmt checked.
  make_tables.py OUTPUT.cpp NAME=FILE.mo...
  make_tables.py --js OUTPUT.js TEMPLATE.pot PREFIXES NAME=FILE.mo...
The second writes the page script's own texts only: those the template finds
in files whose paths begin with one of PREFIXES (comma-separated).
"""
import json
import re
import struct
import sys


def read_mo(path):
    data = open(path, 'rb').read()
    magic = struct.unpack('<I', data[:4])[0]
    order = '<' if magic == 0x950412de else '>'
    _, count, originals, translations = struct.unpack(order + '4I', data[4:20])
    entries = {}
    for i in range(count):
        olen, ooff = struct.unpack(order + '2I', data[originals + 8 * i:originals + 8 * i + 8])
        tlen, toff = struct.unpack(order + '2I', data[translations + 8 * i:translations + 8 * i + 8])
        entries[data[ooff:ooff + olen]] = data[toff:toff + tlen]
    return entries


# What a Plural-Forms rule may hold: the count, numbers and C's operators.
RULE = re.compile(r'^[n0-9\s()?:%<>=!&|+*/-]+$')


def plural_rule(header):
    for line in header.decode('utf-8').split('\n'):
        if line.startswith('Plural-Forms:'):
            match = re.search(r'plural\s*=\s*([^;]+);?', line)
            if match and RULE.match(match.group(1)):
                return match.group(1).strip()
            sys.exit('unusable Plural-Forms: ' + line)
    return 'n != 1'


def literal(data):
    out = '"'
    for byte in data:
        char = chr(byte)
        if char in '"\\?':
            out += '\\' + char
        elif 0x20 <= byte < 0x7f:
            out += char
        else:
            out += '\\%03o' % byte
    return out + '"'


def page_texts(template, prefixes):
    """The msgids whose references include a file under one of prefixes."""
    wanted, refs, msgid, key = set(), [], None, None
    for line in open(template, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('#:'):
            refs += line[2:].split()
        elif line.startswith('msgid '):
            msgid, key = line[7:-1], 'msgid'
        elif line.startswith('"') and key == 'msgid':
            msgid += line[1:-1]
        elif line.startswith('msgstr') or line.startswith('msgid_plural'):
            if key == 'msgid' and any(r.startswith(p) for r in refs for p in prefixes):
                wanted.add(json.loads('"' + msgid + '"'))
            refs, key = [], None
    return wanted


def write_if_changed(output, text):
    try:
        if open(output, encoding='utf-8').read() == text:
            return
    except OSError:
        pass
    open(output, 'w', encoding='utf-8').write(text)


def main_js():
    output, template, prefixes = sys.argv[2], sys.argv[3], sys.argv[4].split(',')
    wanted = page_texts(template, prefixes)
    catalogs = {}
    for argument in sys.argv[5:]:
        name, path = argument.split('=', 1)
        entries = read_mo(path)
        catalogs[name] = {k.decode('utf-8'): v.decode('utf-8') for k, v in sorted(entries.items())
                          if k and k.decode('utf-8') in wanted}
    text = ('// Made by i18n/make_tables.py from the .mo files; not to be edited.\n'
            '// The page\'s own texts in each language, by their English text.\n'
            'var WZK_CATALOGS = ' + json.dumps(catalogs, ensure_ascii=False, sort_keys=True, indent=1) + ';\n')
    write_if_changed(output, text)


def main():
    if sys.argv[1] == '--js':
        return main_js()
    output = sys.argv[1]
    catalogs = []
    for argument in sys.argv[2:]:
        name, path = argument.split('=', 1)
        catalogs.append((name, read_mo(path)))
    lines = ['// Made by i18n/make_tables.py from the .mo files; not to be edited.',
             '#include "i18n/catalog_table.h"', '', 'namespace wzk::catalogs {', 'namespace {', '']
    for index, (name, entries) in enumerate(catalogs):
        rule = plural_rule(entries.get(b'', b''))
        lines.append('unsigned long Plural%d([[maybe_unused]] unsigned long n) { return static_cast<unsigned long>(%s); }' % (index, rule))
        rows = []
        for msgid, forms in entries.items():
            if not msgid:
                continue  # the header
            singular = msgid.split(b'\0')[0]
            rows.append((singular, forms))
        rows.sort()
        lines.append('constexpr Entry ENTRIES%d[] = {' % index)
        for singular, forms in rows:
            lines.append('    {%s, %s, %d},' % (literal(singular), literal(forms), len(forms)))
        if not rows:
            lines.append('    {"", "", 0},')
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace')
    lines.append('')
    lines.append('const Catalog CATALOGS[] = {')
    for index, (name, entries) in enumerate(catalogs):
        count = sum(1 for msgid in entries if msgid)
        lines.append('    {"%s", ENTRIES%d, %d, Plural%d},' % (name, index, count, index))
    if not catalogs:
        lines.append('    {"", nullptr, 0, nullptr},')
    lines.append('};')
    lines.append('const std::size_t CATALOG_COUNT = %d;' % len(catalogs))
    lines.append('')
    lines.append('}  // namespace wzk::catalogs')
    write_if_changed(output, '\n'.join(lines) + '\n')


main()
