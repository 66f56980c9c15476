#!/usr/bin/env python3
"""Writes LIZENZEN.txt: the licence notices of everything that the linker
put into velanto.scr, for the zip and the installer.

    notices.py --map build/x64/velanto.map [--map build/x86/velanto.map]
               --jpeg-source build/deps/src/libjpeg-turbo-2.1.5 --out LIZENZEN.txt

Each link map (GNU ld's -Map) tells which archives gave members to the
program and which object files it loaded. Every one of them must be in
LINKED below, which says whose code it is; anything else stops the
generator, so that a library added to the link cannot ship without a
decision about what its licence asks for. Files inside the map's own folder
(the build tree) are Velanto's own.

The texts are copied as their sources give them: libjpeg-turbo's from its
unpacked source package, MinGW-w64's from the copyright file of the Debian
package that holds the archive. The file is for Windows readers: UTF-8 with
a byte-order mark, CRLF line ends.
"""

import argparse
import os
import re
import subprocess
import sys
import textwrap

JPEG = 'libjpeg-turbo'
MINGW = 'mingw-w64'
GCC = 'gcc'

# Whose code each archive or object file is, by file name. MinGW-w64's are
# its C runtime, winpthreads (libpthread.a) and the import libraries of the
# Windows DLLs the program calls; GCC's are its support and C++ libraries.
LINKED = {
    'libjpeg.a': JPEG,
    'crt2u.o': MINGW,
    'libmingw32.a': MINGW,
    'libmingwex.a': MINGW,
    'libmsvcrt.a': MINGW,
    'libpthread.a': MINGW,
    'libadvapi32.a': MINGW,
    'libcomctl32.a': MINGW,
    'libcomdlg32.a': MINGW,
    'libgdi32.a': MINGW,
    'libkernel32.a': MINGW,
    'libshell32.a': MINGW,
    'libuser32.a': MINGW,
    'libuxtheme.a': MINGW,
    'crtbegin.o': GCC,
    'crtend.o': GCC,
    'libgcc.a': GCC,
    'libgcc_eh.a': GCC,
    'libstdc++.a': GCC,
}

LINE_WIDTH = 76
# What the PE linker's map calls the import tables it makes itself.
PE_IMPORT_TABLES = 'dll stuff'


class NoticeError(Exception):
    pass


def map_inputs(text):
    """The archives that gave members and the object files loaded, as the
    map names them (paths as the linker was given them)."""
    inputs = set()
    members = re.search(r'^Archive member included.*?$(.*?)^(Discarded input sections|Allocating common'
                        r'|Memory Configuration)', text, re.M | re.S)
    if members:
        inputs.update(re.findall(r'^(\S[^(\n]*\.a)\(', members.group(1), re.M))
    for path in re.findall(r'^LOAD (.+)$', text, re.M):
        path = path.strip()
        if not path.endswith('.a') and path != PE_IMPORT_TABLES:
            inputs.add(path)
    return inputs


def classify(map_paths):
    """The real paths of the inputs of every map, by owner; raises for any
    input it does not know."""
    linked, unknown = {}, set()
    for map_path in map_paths:
        with open(map_path, encoding='utf-8', errors='replace') as f:
            inputs = map_inputs(f.read())
        own_dir = os.path.realpath(os.path.dirname(map_path))
        for path in inputs:
            real = os.path.realpath(os.path.join(own_dir, path))
            if real.startswith(own_dir + os.sep):
                continue
            name = os.path.basename(real)
            owner = LINKED.get(name)
            if owner is None:
                unknown.add(real)
                continue
            linked.setdefault(owner, set()).add(real)
    if unknown:
        raise NoticeError('no notice is known for ' + ', '.join(sorted(unknown)) +
                          ': add it to LINKED in scripts/notices.py with the notice its licence asks for')
    return linked


def debian_packages(paths):
    """The Debian packages that hold the files, by name (one dpkg call: it
    reads its whole database each time)."""
    out = subprocess.run(['dpkg', '-S'] + sorted(paths), capture_output=True, text=True)
    if out.returncode != 0:
        raise NoticeError(f'no Debian package holds {out.stderr.strip()}')
    return sorted({line.split(':', 1)[0] for line in out.stdout.splitlines()})


def package_version(package):
    return subprocess.run(['dpkg-query', '-W', '-f=${Version}', package], capture_output=True, text=True,
                          check=True).stdout


# Every file the notices were made from, for the build's depfile: an update
# of a package's copyright file makes them again.
files_read = set()


def read_text(path):
    files_read.add(os.path.abspath(path))
    try:
        with open(path, encoding='utf-8', newline='') as f:
            return f.read().replace('\r\n', '\n')
    except OSError as e:
        raise NoticeError(f'cannot read {path}: {e.strerror}')


def ijg_sentence(readme):
    """The sentence the IJG licence asks the documentation of a binary to
    state, as README.ijg quotes it."""
    found = re.search(r'must state that\s+"([^"]+)"', readme)
    if not found:
        raise NoticeError('README.ijg quotes no sentence that "must" be stated')
    return ' '.join(found.group(1).split())


def paragraph(text):
    return textwrap.fill(text, LINE_WIDTH, break_on_hyphens=False) + '\n'


def heading(text, underline):
    return f'{text}\n{underline * len(text)}\n'


def quoted(title, text):
    """A text as its source gives it, between lines that name the source."""
    if not text.endswith('\n'):
        text += '\n'
    return f'----- Anfang: {title} -----\n{text}----- Ende: {title} -----\n'


def jpeg_section(source):
    version = os.path.basename(os.path.normpath(source)).removeprefix('libjpeg-turbo-')
    parts = [heading(f'libjpeg-turbo {version}', '-'), '\n',
             paragraph(f'Liest die JPEG-Bilder (libjpeg.a, gebaut aus Debians Quellpaket libjpeg-turbo '
                       f'{version}). Lizenzen: die IJG-Lizenz, die modifizierte BSD-Lizenz und die zlib-Lizenz, '
                       f'wie LICENSE.md sie aufteilt; der Text der IJG-Lizenz steht in README.ijg.')]
    for name in ('LICENSE.md', 'README.ijg'):
        parts += ['\n', quoted(f'{name} (libjpeg-turbo {version})', read_text(os.path.join(source, name)))]
    return ''.join(parts)


def mingw_section(paths):
    packages = debian_packages(paths)
    texts = {}  # the same copyright file of several packages is quoted once
    for package in packages:
        texts.setdefault(read_text(f'/usr/share/doc/{package}/copyright'), []).append(package)
    parts = [heading('MinGW-w64', '-'), '\n',
             paragraph('Die C-Laufzeit, die POSIX-Threads (winpthreads, libpthread.a) und die Importbibliotheken '
                       'der Windows-DLLs. Ihre Lizenzen (für winpthreads die unter „Files: '
                       'mingw-w64-libraries/winpthreads/*“ genannte) stehen in der Datei copyright der '
                       'Debian-Pakete, aus denen sie stammen; diese Datei gilt für das ganze Quellpaket, '
                       'von dem nur die Laufzeitbibliotheken in Velanto stecken.')]
    for text, holders in texts.items():
        title = ', '.join(f'{p} {package_version(p)}' for p in holders)
        parts += ['\n', quoted(f'copyright ({title})', text)]
    return ''.join(parts)


def gcc_section(paths):
    packages = ', '.join(f'{p} {package_version(p)}' for p in debian_packages(paths))
    return heading('GCC: libstdc++ und libgcc', '-') + '\n' + paragraph(
        'Die Laufzeit von C++ (libstdc++) und die Hilfsroutinen des Compilers (libgcc, crtbegin.o, crtend.o) '
        f'stammen aus GCC (Debian-Pakete {packages}). Sie stehen unter der GPL, Version 3 oder später, '
        'mit der „GCC Runtime Library Exception“, Version 3.1. Diese Ausnahme erlaubt, mit GCC übersetzte Programme, in die diese '
        'Bibliotheken eingebunden sind, unter beliebigen Bedingungen weiterzugeben; sie verlangt dafür '
        'keinen Hinweis. Darum steht hier kein Lizenztext von GCC.')


def notices(map_paths, jpeg_source):
    linked = classify(map_paths)
    included = []
    sections = []
    if JPEG in linked:
        included.append('libjpeg-turbo')
        sections.append(jpeg_section(jpeg_source))
    if MINGW in linked:
        included.append('MinGW-w64 (C-Laufzeit, winpthreads, Importbibliotheken)')
        sections.append(mingw_section(linked[MINGW]))
    if GCC in linked:
        included.append('GCC (libstdc++, libgcc)')
        sections.append(gcc_section(linked[GCC]))
    opening = ('In Velanto (velanto.scr) sind außer dem eigenen Code Bibliotheken anderer Autoren fest '
               'eingebunden: ' + ', '.join(included) + '. Wo ihre Lizenzen verlangen, dass ihre Urheberrechts- '
               'und Lizenzhinweise jeder Weitergabe beiliegen, folgen diese unten im Wortlaut ihrer Quellen '
               '(englisch).')
    if JPEG in linked:
        readme = read_text(os.path.join(jpeg_source, 'README.ijg'))
        opening += (' Velanto liest JPEG-Bilder mit libjpeg-turbo und beruht damit zum Teil auf der Arbeit der '
                    'Independent JPEG Group. In den Worten, die deren Lizenz dafür verlangt: '
                    f'„{ijg_sentence(readme)}“.')
    text = heading('Velanto – Lizenzen der enthaltenen Bibliotheken', '=') + '\n' + paragraph(opening)
    for section in sections:
        text += '\n\n' + section
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--map', action='append', required=True, help="a link map of velanto.scr (ld's -Map)")
    parser.add_argument('--jpeg-source', required=True, help="libjpeg-turbo's unpacked source")
    parser.add_argument('--out', required=True)
    parser.add_argument('--depfile', help='writes the files the notices were made from, as make rules name them')
    args = parser.parse_args()
    try:
        text = notices(args.map, args.jpeg_source)
    except NoticeError as e:
        print(f'notices: {e}', file=sys.stderr)
        return 1
    with open(args.out, 'wb') as f:
        f.write(b'\xef\xbb\xbf' + text.replace('\n', '\r\n').encode('utf-8'))
    if args.depfile:
        with open(args.depfile, 'w', encoding='utf-8') as f:
            f.write(' '.join(p.replace(' ', '\\ ') for p in [args.out + ':'] + sorted(files_read)) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
