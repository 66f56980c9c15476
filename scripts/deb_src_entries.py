#!/usr/bin/env python3
"""Writes the deb-src entries that make Debian's source packages available
from the same mirrors and suites as the binary packages an apt folder lists,
in whichever layout it lists them:

  deb822 (sources.list.d/*.sources)      -> STAGED/velanto-deb-src.sources
  one-line (sources.list, sources.list.d/*.list)
                                         -> STAGED/velanto-deb-src.list

    python3 scripts/deb_src_entries.py APT_DIR STAGED

APT_DIR is normally /etc/apt; STAGED an empty folder, from which
scripts/setup.sh (write_deb_src) installs what was written. Writes nothing
when a deb-src entry is already active; fails when APT_DIR names no network
mirror at all (a DVD is no source of source packages). Our own files in
APT_DIR, from an earlier run, are not read.
"""

import glob
import os
import re
import sys

OURS = ('velanto-deb-src.sources', 'velanto-deb-src.list')


def ours(path):
    return os.path.basename(path) in OURS


def local(uri):
    return uri.startswith(('cdrom:', 'file:', 'copy:'))


def one_line_entries(apt_dir, seen):
    """The deb-src lines for the "deb [options] URI SUITE [COMPONENT...]"
    lines of sources.list and sources.list.d/*.list, and whether one of
    them is a deb-src line already. Adds each (URI, suite) to seen."""
    lists = os.path.join(apt_dir, 'sources.list.d')
    entries, has_src = [], False
    for path in [os.path.join(apt_dir, 'sources.list')] + sorted(glob.glob(os.path.join(lists, '*.list'))):
        if ours(path) or not os.path.isfile(path):
            continue
        for line in open(path, encoding='utf-8', errors='replace'):
            line = line.split('#', 1)[0].strip()
            m = re.match(r'^(deb|deb-src)\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)((?:\s+\S+)*)$', line)
            if not m:
                continue
            if m.group(1) == 'deb-src':
                has_src = True
                continue
            uri, suite = m.group(3), m.group(4)
            if local(uri) or (uri, suite) in seen:
                continue
            seen.add((uri, suite))
            options = m.group(2).strip() + ' ' if m.group(2) else ''
            entries.append(f'deb-src {options}{uri} {suite}{m.group(5)}')
    return entries, has_src


def deb822_entries(apt_dir, seen):
    """The deb-src stanzas for the enabled deb stanzas of
    sources.list.d/*.sources, and whether one of them is a deb-src stanza
    already. Stanzas are "Field: value" lines (continuation lines start with
    a blank) separated by empty lines; every field but Types is kept. Skips
    a stanza whose mirrors and suites seen holds, and adds them to it."""
    lists = os.path.join(apt_dir, 'sources.list.d')
    entries, has_src = [], False
    for path in sorted(glob.glob(os.path.join(lists, '*.sources'))):
        if ours(path):
            continue
        text = open(path, encoding='utf-8', errors='replace').read()
        for stanza in re.split(r'\n[ \t]*\n', text):
            fields, order, last = {}, [], None
            for line in stanza.splitlines():
                if line.startswith('#'):
                    continue
                if line[:1] in (' ', '\t') and last:
                    fields[last] += '\n' + line
                    continue
                m = re.match(r'^([A-Za-z0-9-]+):\s*(.*)$', line)
                if m:
                    last = m.group(1).lower()
                    fields[last] = m.group(2)
                    order.append((last, m.group(1)))
            types = fields.get('types', '').split()
            if fields.get('enabled', 'yes').strip().lower() == 'no' or 'uris' not in fields:
                continue
            if 'deb-src' in types:
                has_src = True
                continue
            if 'deb' not in types:
                continue
            uris = [u for u in fields['uris'].split() if not local(u)]
            pairs = {(u, s) for u in uris for s in fields.get('suites', '').split()}
            if not uris or pairs <= seen:
                continue
            seen |= pairs
            fields['uris'] = ' '.join(uris)
            out = ['Types: deb-src'] + [f'{name}: {fields[key]}' for key, name in order if key != 'types']
            entries.append('\n'.join(out))
    return entries, has_src


def main():
    apt_dir, staged = sys.argv[1], sys.argv[2]
    # One set for both layouts: a mirror and suite listed in both gets one entry.
    seen = set()
    one_line, one_line_has_src = one_line_entries(apt_dir, seen)
    deb822, deb822_has_src = deb822_entries(apt_dir, seen)
    if one_line_has_src or deb822_has_src:
        return
    if not one_line and not deb822:
        sys.exit(f'setup: {apt_dir} lists no network mirror of Debian packages')
    if one_line:
        open(os.path.join(staged, OURS[1]), 'w').write('\n'.join(one_line) + '\n')
    if deb822:
        open(os.path.join(staged, OURS[0]), 'w').write('\n\n'.join(deb822) + '\n')


if __name__ == '__main__':
    main()
