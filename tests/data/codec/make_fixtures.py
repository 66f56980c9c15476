#!/usr/bin/env python3
"""Writes the JPEG fixtures of the decoder tests into this folder.

Each is one synthetic picture (gradients, ripples, hard-edged patches and
a little noise, so that every block carries detail) compressed by cjpeg
with different settings. Run it again after changing it; it needs python3
and cjpeg (Debian package libjpeg-turbo-progs).
"""

import math
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# A progressive scan script without the refinement scans.
COARSE_SCANS = """
0,1,2: 0-0, 0, 1;
0: 1-5, 0, 2;
2: 1-63, 0, 1;
1: 1-63, 0, 1;
0: 6-63, 0, 2;
"""

# Odd sizes on purpose: no edge of a picture falls on a block or MCU edge.
# The wide ones leave room for column cropping with its margins; the tiny
# ones keep the truncate-at-every-byte tests fast.
PHOTO = (331, 131)
TINY = (19, 13)

FIXTURES = [
    ("photo_420.jpg", PHOTO, ["-quality", "85"]),
    ("photo_422.jpg", PHOTO, ["-quality", "85", "-sample", "2x1"]),
    ("photo_440.jpg", PHOTO, ["-quality", "85", "-sample", "1x2"]),
    ("photo_444.jpg", PHOTO, ["-quality", "85", "-sample", "1x1"]),
    ("photo_411.jpg", PHOTO, ["-quality", "85", "-sample", "4x1"]),
    ("gray.jpg", PHOTO, ["-quality", "85", "-grayscale"]),
    ("rgb.jpg", PHOTO, ["-quality", "85", "-rgb"]),
    ("restart.jpg", PHOTO, ["-quality", "85", "-restart", "1"]),
    ("arithmetic.jpg", PHOTO, ["-quality", "85", "-arithmetic"]),
    ("progressive_420.jpg", PHOTO, ["-quality", "85", "-progressive"]),
    ("progressive_gray.jpg", PHOTO, ["-quality", "85", "-progressive", "-grayscale"]),
    # Stops before the last bits of every coefficient, which makes libjpeg
    # smooth across blocks.
    ("progressive_coarse.jpg", PHOTO, ["-quality", "85", "-scans", "{coarse_scans}"]),
    ("tiny.jpg", TINY, ["-quality", "75"]),
    ("tiny_progressive.jpg", TINY, ["-quality", "75", "-progressive"]),
]


def picture(width, height, seed=7):
    rnd = random.Random(seed)
    patches = [(rnd.randrange(width), rnd.randrange(height), rnd.randrange(8, 40),
                rnd.randrange(8, 30), tuple(rnd.randrange(256) for _ in range(3)))
               for _ in range(12)]
    out = bytearray()
    for y in range(height):
        for x in range(width):
            r = 128 + 100 * math.sin(x / 23.0) * math.cos(y / 17.0)
            g = 255 * x / width
            b = 255 * y / height + 30 * math.sin((x + y) / 5.0)
            for px, py, pw, ph, colour in patches:
                if px <= x < px + pw and py <= y < py + ph:
                    r, g, b = colour
            noise = rnd.randint(-4, 4)
            out += bytes(max(0, min(255, int(v) + noise)) for v in (r, g, b))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(out)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        sources = {}
        for size in {PHOTO, TINY}:
            path = os.path.join(tmp, "%dx%d.ppm" % size)
            with open(path, "wb") as f:
                f.write(picture(*size))
            sources[size] = path
        scans = os.path.join(tmp, "coarse.scans")
        with open(scans, "w") as f:
            f.write(COARSE_SCANS)
        for name, size, options in FIXTURES:
            options = [option.format(coarse_scans=scans) for option in options]
            target = os.path.join(HERE, name)
            subprocess.run(["cjpeg", *options, "-outfile", target, sources[size]], check=True)
            print("%-22s %6d bytes" % (name, os.path.getsize(target)))


if __name__ == "__main__":
    main()
