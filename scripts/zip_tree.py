#!/usr/bin/env python3
"""Zips every file under a folder so that the zip depends on nothing but the
files' paths and contents: the same folder gives the same bytes on any
machine, at any time, in any time zone.

    zip_tree.py --time SECONDS FOLDER OUT.zip

- the entries stand in the order of their paths (as bytes), folders only as
  part of their files' names (Windows' Explorer and unzip need no entries of
  their own for them);
- each entry's time is SECONDS (seconds since 1970, UTC; the release takes
  the commit's time, SOURCE_DATE_EPOCH), not the file's;
- no owner, no permissions, no extra fields: each entry is made as MS-DOS
  makes it (what Windows reads), compressed with deflate at level 9.
"""

import argparse
import os
import sys
import time
import zipfile


def files_under(folder):
    """The paths of the files under folder, relative and with '/', sorted."""
    found = []
    for top, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.relpath(os.path.join(top, name), folder)
            found.append(path.replace(os.sep, '/'))
    return sorted(found, key=lambda p: p.encode('utf-8'))


def entry(name, seconds):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(seconds)[:6])
    info.create_system = 0  # MS-DOS: external_attr then holds DOS attributes
    info.external_attr = 0
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--time', type=int, required=True, help='every entry\'s time, seconds since 1970 (UTC)')
    parser.add_argument('folder')
    parser.add_argument('out')
    args = parser.parse_args()
    # A zip keeps times from 1980 on, in two-second steps.
    if args.time < 315532800:
        sys.exit(f'zip_tree: {args.time} lies before 1980, which a zip cannot hold')
    names = files_under(args.folder)
    if not names:
        sys.exit(f'zip_tree: {args.folder} holds no file')
    with zipfile.ZipFile(args.out, 'w') as z:
        for name in names:
            with open(os.path.join(args.folder, name), 'rb') as f:
                z.writestr(entry(name, args.time), f.read(), compresslevel=9)


if __name__ == '__main__':
    main()
