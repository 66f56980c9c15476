#!/usr/bin/env python3
"""The licence notices that ship with velanto.scr: the file this build wrote
(scripts/notices.py), its refusal of a link it has no notice for, and the
zip of scripts/package.sh.

    notices_test.py --notices build/x64/LIZENZEN.txt --map build/x64/velanto.map
                    --jpeg-source DIR --triple x86_64-w64-mingw32 [unittest arguments]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(ROOT, 'scripts', 'notices.py')
IJG_SENTENCE = 'this software is based in part on the work of the Independent JPEG Group'
# The Debian package that holds MinGW-w64's runtime of each target.
MINGW_PACKAGE = {'x86_64-w64-mingw32': 'mingw-w64-x86-64-dev', 'i686-w64-mingw32': 'mingw-w64-i686-dev'}

args = None  # the command line's own options


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def lf_text(data):
    """Text with LF line ends and no byte-order mark, as the sources are kept."""
    return data.removeprefix(b'\xef\xbb\xbf').replace(b'\r\n', b'\n').decode('utf-8')


def quoted_texts(text):
    """The texts the file quotes, by the title its markers give them."""
    return dict(re.findall(r'^----- Anfang: (.+?) -----\n(.*?)^----- Ende: \1 -----$', text, re.M | re.S))


def run_generator(map_path, out):
    return subprocess.run([sys.executable, GENERATOR, '--map', map_path, '--jpeg-source', args.jpeg_source,
                           '--out', out], capture_output=True, text=True)


class NoticesFile(unittest.TestCase):
    """The file this build wrote from its link map."""

    @classmethod
    def setUpClass(cls):
        cls.data = read_bytes(args.notices)
        cls.text = lf_text(cls.data)

    def test_is_written_for_windows_readers(self):
        self.assertTrue(self.data.startswith(b'\xef\xbb\xbf'), 'no UTF-8 byte-order mark')
        self.assertEqual(self.data.count(b'\n'), self.data.count(b'\r\n'), 'line ends, all of them against CRLF')

    def test_opening_paragraph_states_the_ijg_sentence_in_its_words(self):
        opening = self.text.split('\n\n')[1]
        self.assertIn(IJG_SENTENCE, ' '.join(opening.split()), opening)

    def test_quotes_each_licence_as_its_source_gives_it(self):
        package = MINGW_PACKAGE[args.triple]
        rows = [
            ('LICENSE.md', os.path.join(args.jpeg_source, 'LICENSE.md')),
            ('README.ijg', os.path.join(args.jpeg_source, 'README.ijg')),
            (f'copyright ({package} ', f'/usr/share/doc/{package}/copyright'),
        ]
        quoted = quoted_texts(self.text)
        for title_start, source in rows:
            with self.subTest(source=source):
                titles = [t for t in quoted if t.startswith(title_start)]
                self.assertEqual(len(titles), 1, f'quoted texts: {list(quoted)}')
                self.assertEqual(quoted[titles[0]], lf_text(read_bytes(source)))

    def test_names_the_notices_each_library_needs(self):
        quoted = '\n'.join(quoted_texts(self.text).values())
        rows = [
            ('libjpeg-turbo', 'The Modified (3-clause) BSD License', quoted),
            ('IJG', 'This software is copyright (C) 1991-', quoted),
            ('winpthreads', 'Files: mingw-w64-libraries/winpthreads/*', quoted),
            ('winpthreads expat', 'The above copyright notice and this permission notice shall be', quoted),
            ('GCC runtime exception', 'GCC Runtime Library Exception', self.text),
        ]
        for label, notice, where in rows:
            with self.subTest(label):
                self.assertTrue(notice in where, f'no "{notice}"')


class NoticesCoverTheLink(unittest.TestCase):
    """A link map that names an archive or object file the generator knows
    nothing about stops it: nothing ships without its notice."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.map = read_bytes(args.map).decode('utf-8', 'replace')

    def write_map(self, text):
        path = os.path.join(self.work, 'velanto.map')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def test_an_input_without_a_notice_stops_the_generator(self):
        member = '/usr/x86_64-w64-mingw32/lib/libz.a(inflate.o)\n                              app/libapp.a(x.obj) (inflate)\n'
        rows = [
            ('an archive that gives a member', 'libz.a', self.map.replace(
                'Archive member included to satisfy reference by file (symbol)\n\n',
                'Archive member included to satisfy reference by file (symbol)\n\n' + member, 1)),
            ('an object file loaded', 'extra.o', self.map.replace(
                '\nLOAD ', '\nLOAD /usr/lib/gcc/x86_64-w64-mingw32/12-posix/extra.o\nLOAD ', 1)),
        ]
        for label, name, text in rows:
            with self.subTest(label):
                self.assertNotEqual(text, self.map, 'the fixture changed nothing')
                out = os.path.join(self.work, f'LIZENZEN for {name}.txt')
                result = run_generator(self.write_map(text), out)
                self.assertNotEqual(result.returncode, 0, result.stderr)
                self.assertIn(name, result.stderr)
                self.assertFalse(os.path.exists(out), 'a notices file was written all the same')

    def test_an_archive_loaded_but_not_taken_from_needs_no_notice(self):
        text = self.map.replace('\nLOAD ', '\nLOAD /usr/x86_64-w64-mingw32/lib/libz.a\nLOAD ', 1)
        result = run_generator(self.write_map(text), os.path.join(self.work, 'LIZENZEN.txt'))
        self.assertEqual(result.returncode, 0, result.stderr)


def make_zip(folder, seconds, tz='UTC'):
    """The zip of scripts/package.sh (make_zip) of stand-ins for the two builds
    written into folder, with the notices of this build, dated seconds."""
    for arch in ('x86', 'x64'):
        with open(os.path.join(folder, f'{arch}.scr'), 'w') as f:
            f.write(f'the {arch} build')
    zip_path = os.path.join(folder, 'velanto.zip')
    subprocess.run(['bash', '-c', 'source "$1" && make_zip "$2" 9.99 "$3" "$4/x86.scr" "$4/x64.scr" "$5"', 'zip',
                    os.path.join(ROOT, 'scripts', 'package.sh'), zip_path, args.notices, folder, str(seconds)],
                   check=True, env=dict(os.environ, TZ=tz))
    return zip_path


class ZipHoldsTheNotices(unittest.TestCase):
    """The zip of scripts/package.sh, made from stand-ins for the two builds."""

    def test_notices_lie_beside_liesmich_which_points_to_them(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        with zipfile.ZipFile(make_zip(work, 1700000000)) as z:
            self.assertEqual(sorted(n for n in z.namelist() if not n.endswith('/')),
                             ['LIESMICH.txt', 'LIZENZEN.txt', 'x64/velanto.scr', 'x86/velanto.scr'])
            self.assertTrue(z.read('LIZENZEN.txt') == read_bytes(args.notices), 'LIZENZEN.txt is not the notices')
            readme = lf_text(z.read('LIESMICH.txt'))
        pointers = [line for line in readme.splitlines() if 'LIZENZEN.txt' in line]
        self.assertEqual(len(pointers), 1, readme)


class ZipIsReproducible(unittest.TestCase):
    """The same files give the same zip in another folder and time zone; its
    entries carry the time they are given, not the files' own (the copies
    make_zip zips are dated now), and stand in a fixed order."""

    def test_the_same_files_give_the_same_zip(self):
        seconds = 1700000001  # 2023-11-14 22:13:21 UTC; a zip keeps even seconds
        zips = []
        for folder, tz in (('a', 'XST-5:45'), ('elsewhere/deeper', 'YST+3:30')):
            work = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, work)
            os.makedirs(os.path.join(work, folder))
            zips.append(make_zip(os.path.join(work, folder), seconds, tz))
        self.assertTrue(read_bytes(zips[0]) == read_bytes(zips[1]), 'the two zips differ')
        with zipfile.ZipFile(zips[0]) as z:
            rows = [(i.filename, i.date_time) for i in z.infolist()]
        expected_time = (2023, 11, 14, 22, 13, 20)
        self.assertEqual(rows, [(name, expected_time) for name in
                                ('LIESMICH.txt', 'LIZENZEN.txt', 'x64/velanto.scr', 'x86/velanto.scr')])


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    for option in ('--notices', '--map', '--jpeg-source', '--triple'):
        parser.add_argument(option, required=True)
    args, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
