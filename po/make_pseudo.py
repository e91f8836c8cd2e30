#!/usr/bin/env python3
"""Makes the tests' pseudo-locale catalog from the template: every text with
its letters accented, a third longer and in brackets, its printf directives,
line breaks and accelerator marks kept. A text that shows without the
accents has escaped the catalogs; one cut off shows without its closing
bracket. Usage: make_pseudo.py TEMPLATE.pot OUTPUT.po
"""
import math
import re
import sys

ACCENTS = dict(zip('aAbBcCdDeEgGhHiIjJkKlLnNoOrRsStTuUwWyYzZ',
                   'áÅƀßçÇđÐéÉĝĜĥĤíÎĵĴķĶļĻñÑöÖŕŘšŠţŦûÜŵŴýÝžŽ'))
DIRECTIVE = re.compile(r'%(?:\d+\$)?[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|z|j|t)?[diouxXeEfgGcsp%]')


def unquote(text):
    return bytes(text, 'utf-8').decode('unicode_escape').encode('latin-1').decode('utf-8')


def quote(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t') + '"'


def pseudo_line(line, brackets):
    """The line accented, and padded so that it is a third longer than the
    English, the brackets counted in."""
    out, last, letters = '', 0, 0
    for match in DIRECTIVE.finditer(line):
        chunk = line[last:match.start()]
        out += ''.join(ACCENTS.get(c, c) for c in chunk) + match.group(0)
        letters += len(chunk)
        last = match.end()
    chunk = line[last:]
    out += ''.join(ACCENTS.get(c, c) for c in chunk)
    letters += len(chunk)
    pad = max(0, math.ceil(letters / 3) - brackets)
    if not pad:
        return out
    # Long padding in words of five, so that it wraps as words of a language would.
    groups = ['·' * 5] * (pad // 6) + (['·' * (pad % 6)] if pad % 6 else [])
    return out + ' ' + ' '.join(groups) if pad >= 6 else out + '·' * pad


def pseudo(text):
    # A text that begins or ends with a line break keeps it outside the brackets.
    body = text.strip('\n')
    head = text[:len(text) - len(text.lstrip('\n'))]
    tail = text[len(text.rstrip('\n')):] if body else ''
    lines = body.split('\n')
    # The brackets count as the padding of the first and the last line.
    padded = [pseudo_line(line, (i == 0) + (i == len(lines) - 1)) for i, line in enumerate(lines)]
    return head + '[' + '\n'.join(padded) + ']' + tail


def entries(path):
    entry, key = {}, None
    for raw in open(path, encoding='utf-8'):
        line = raw.rstrip('\n')
        if not line.strip():
            if entry:
                yield entry
            entry, key = {}, None
        elif line.startswith('#,'):
            entry['flags'] = line
        elif line.startswith('#'):
            continue
        elif line.startswith('"'):
            entry[key] += unquote(line[1:-1])
        else:
            key, _, value = line.partition(' ')
            entry[key] = unquote(value[1:-1])
    if entry:
        yield entry


def main():
    template, output = sys.argv[1], sys.argv[2]
    out = ['msgid ""', 'msgstr ""', '"Project-Id-Version: wzk6804-update\\n"', '"PO-Revision-Date: 2026-01-01 00:00+0000\\n"', '"Last-Translator: make_pseudo.py\\n"',
           '"Language-Team: none\\n"', '"Language: en@pseudo\\n"',
           '"MIME-Version: 1.0\\n"', '"Content-Type: text/plain; charset=UTF-8\\n"',
           '"Content-Transfer-Encoding: 8bit\\n"', '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"', '']
    for entry in entries(template):
        msgid = entry.get('msgid', '')
        if not msgid:
            continue
        flags = entry.get('flags', '').replace('fuzzy, ', '').replace(', fuzzy', '')
        if flags and flags != '#, fuzzy':
            out.append(flags)
        if 'msgctxt' in entry:
            out.append('msgctxt ' + quote(entry['msgctxt']))
        out.append('msgid ' + quote(msgid))
        if 'msgid_plural' in entry:
            out.append('msgid_plural ' + quote(entry['msgid_plural']))
            out.append('msgstr[0] ' + quote(pseudo(msgid)))
            out.append('msgstr[1] ' + quote(pseudo(entry['msgid_plural'])))
        else:
            out.append('msgstr ' + quote(pseudo(msgid)))
        out.append('')
    open(output, 'w', encoding='utf-8').write('\n'.join(out))


main()
