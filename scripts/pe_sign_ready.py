#!/usr/bin/env python3
"""Makes Windows programs ready for a signature that can be taken off again:

    pe_sign_ready.py FILE...

Each FILE is padded with zero bytes to a length that is a multiple of 8 and
its PE header's CheckSum is written. An Authenticode signature stands at an
8-byte boundary at the end of the file: osslsigncode sign pads the file to
one first, and osslsigncode remove-signature leaves that padding and writes
the checksum anew. Given a file that has both already, signing adds only the
signature, and removing it gives back these bytes exactly: a signed release
file compares with the unsigned build of the same commit.

The checksum is the one Windows' CheckSumMappedFile computes: the file's
16-bit little-endian words summed with the carry folded back in, the
CheckSum field itself left out (counted as zero), plus the file's length.
"""

import struct
import sys

ALIGNMENT = 8


def checksum_offset(data):
    """Where the CheckSum field lies: in the optional header, 64 bytes in
    (the same for PE32 and PE32+)."""
    if data[:2] != b'MZ':
        raise ValueError('no MZ header')
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    if data[pe:pe + 4] != b'PE\0\0':
        raise ValueError('no PE header')
    return pe + 4 + 20 + 64


def pe_checksum(data, field):
    padded = data + b'\0' * (len(data) % 2)
    words = struct.unpack_from(f'<{len(padded) // 2}H', padded)
    total = sum(words) - words[field // 2] - words[field // 2 + 1]
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def make_ready(path):
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    field = checksum_offset(data)
    data += b'\0' * (-len(data) % ALIGNMENT)
    struct.pack_into('<I', data, field, pe_checksum(bytes(data), field))
    with open(path, 'r+b') as f:
        f.write(data)


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: pe_sign_ready.py FILE...')
    for path in sys.argv[1:]:
        try:
            make_ready(path)
        except (OSError, ValueError) as error:
            sys.exit(f'pe_sign_ready: {path}: {error}')


if __name__ == '__main__':
    main()
