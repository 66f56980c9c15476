#!/usr/bin/env python3
"""Remakes the pictures, button glyphs and icon of the Velanto screen saver.

    python3 resources/make_pictures.py

Writes into the folder that holds this script:

    velanto.jpg     built-in picture, 1024 x 768
    velanto_p.jpg   preview picture, 300 x 225 (same motif, rendered at that size)
    logo.jpg        info dialog logo, 249 x 65
    arrow_up.bmp, arrow_down.bmp, bulb.bmp, ok.bmp
                    32 x 16 button glyphs, 16 colours: left half normal,
                    right half disabled; olive (128,128,0) is transparent
    velanto.ico     program icon, 16 / 32 / 48 pixels, 32-bit with alpha, and
                    256 pixels as a PNG image (how icons hold that size)

Only the Python standard library is used; JPEG encoding is done by `cjpeg`
(Debian package libjpeg-turbo-progs), decoding for the read-back checks by
`djpeg` from the same package. Everything is computed, nothing is random, so
re-running gives the same files. After writing, every file is read back and
checked; any mismatch aborts with a non-zero exit status.

velanto.manifest lives beside this script too but is a hand-written file.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))

JPEG_QUALITY = 85
LOGO_QUALITY = 92


# --------------------------------------------------------------------------
# small colour helpers (colours are (r, g, b) floats in 0..255)

def clamp01(t):
    return 0.0 if t < 0.0 else 1.0 if t > 1.0 else t


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t,
            a[1] + (b[1] - a[1]) * t,
            a[2] + (b[2] - a[2]) * t)


def fine(freq, pix):
    """Weight for a stripe pattern of angular frequency `freq` at pixel size
    `pix`: 1 while a period spans at least 6 pixels, fading to 0 at 3, so
    small renderings do not show moire."""
    return clamp01((2.0 * math.pi / freq / pix - 3.0) / 3.0)


def gradient(stops, t):
    """Piecewise-linear colour ramp; stops are (position, colour), sorted."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def to_bytes(width, height, pixel):
    """Quantises pixel(x, y) -> float colour into packed RGB bytes.

    A 4x4 ordered dither of +-0.5 levels keeps the smooth gradients from
    banding before the JPEG encoder sees them.
    """
    out = bytearray(width * height * 3)
    i = 0
    for y in range(height):
        brow = BAYER4[y & 3]
        for x in range(width):
            d = (brow[x & 3] + 0.5) / 16.0
            for v in pixel(x, y):
                v = int(v + d)
                out[i] = 0 if v < 0 else 255 if v > 255 else v
                i += 1
    return out


# --------------------------------------------------------------------------
# the picture: a sunset over a lake, layered hills and dunes, soft light discs
#
# Scene coordinates: y runs 0..1 from top to bottom, x runs 0..aspect
# (4:3 for both picture sizes) from left to right. All edges are softened
# by one pixel so the scene renders cleanly at any size.

HORIZON = 0.62
SUN_X, SUN_Y, SUN_R = 0.90, 0.505, 0.072

SKY = [
    (0.00, (22, 16, 66)),
    (0.20, (62, 32, 116)),
    (0.36, (140, 52, 136)),
    (0.48, (222, 92, 112)),
    (0.56, (247, 146, 92)),
    (HORIZON, (255, 206, 136)),
]

SUN_CORE = (255, 246, 214)
SUN_GLOW = (255, 196, 120)


def sky_at(y):
    return gradient(SKY, y)


def far_ridge(x):
    return (0.548 + 0.024 * math.sin(x * 5.3 + 0.4)
            + 0.012 * math.sin(x * 13.1 + 1.7) + 0.005 * math.sin(x * 29.0 + 0.3))


def near_ridge(x):
    return (0.586 + 0.016 * math.sin(x * 3.7 + 2.1)
            + 0.009 * math.sin(x * 11.3 + 0.2) + 0.004 * math.sin(x * 31.0 + 2.0))


def dune_top(x):
    return 0.800 + 0.034 * math.sin(x * 3.9 + 0.6) + 0.014 * math.sin(x * 8.7 + 2.2)


def front_top(x):
    return 0.890 + 0.040 * math.sin(x * 2.7 + 3.1) + 0.013 * math.sin(x * 7.1 + 0.9)


FAR_HILL = (196, 104, 142)
NEAR_HILL = (118, 52, 112)

# Soft light discs floating in the sky: (x, y, radius, colour, strength).
DISCS = [
    (0.10, 0.14, 0.060, (255, 170, 210), 0.20),
    (0.27, 0.30, 0.035, (150, 220, 255), 0.22),
    (0.34, 0.08, 0.050, (255, 220, 150), 0.16),
    (0.47, 0.22, 0.075, (230, 140, 255), 0.14),
    (0.60, 0.06, 0.030, (160, 240, 230), 0.24),
    (0.66, 0.36, 0.045, (255, 200, 160), 0.18),
    (0.78, 0.16, 0.055, (150, 190, 255), 0.17),
    (0.95, 0.30, 0.028, (255, 240, 190), 0.26),
    (1.03, 0.09, 0.068, (255, 150, 190), 0.15),
    (1.16, 0.26, 0.040, (170, 230, 255), 0.20),
    (1.27, 0.12, 0.052, (255, 210, 140), 0.17),
    (0.18, 0.42, 0.030, (255, 190, 220), 0.20),
    (1.22, 0.42, 0.034, (255, 220, 180), 0.20),
    (0.04, 0.33, 0.026, (190, 220, 255), 0.22),
    (0.37, 0.455, 0.036, (255, 236, 200), 0.22),
    (0.53, 0.40, 0.022, (200, 230, 255), 0.26),
]

# Thin cloud streaks: (centre y, half-thickness, wobble freq, phase,
#                      break-up freq, phase, strength)
STREAKS = [
    (0.130, 0.010, 2.3, 0.5, 4.1, 1.0, 0.35),
    (0.205, 0.008, 3.1, 2.0, 5.3, 0.2, 0.30),
    (0.300, 0.012, 1.7, 4.1, 3.3, 2.6, 0.40),
    (0.385, 0.009, 2.9, 1.3, 6.1, 4.0, 0.45),
    (0.445, 0.007, 4.3, 3.3, 7.7, 1.8, 0.50),
]


def upper_scene(x, y, pix, detailed):
    """Colour above the horizon. `detailed` adds clouds, rays and discs,
    which the water reflection leaves out."""
    c = sky_at(y)
    dx, dy = x - SUN_X, y - SUN_Y
    dist = math.sqrt(dx * dx + dy * dy)

    if detailed:
        # rays fanning out from the sun
        ang = math.atan2(dy, dx)
        ray = 0.5 + 0.5 * math.sin(ang * 15.0 + 1.3 * math.sin(ang * 4.0))
        k = 0.16 * ray * math.exp(-dist * 1.6) * smoothstep(SUN_R, SUN_R * 2.5, dist)
        c = mix(c, SUN_GLOW, k)
        # cloud streaks, lit warmer the closer they are to the horizon
        lit = mix((196, 128, 200), (255, 168, 150), clamp01((y - 0.1) / 0.4))
        cl = 0.0
        for yc, th, f1, p1, f2, p2, a in STREAKS:
            t = (y - yc - 0.018 * math.sin(x * f1 + p1)) / th
            if -3.0 < t < 3.0:
                brk = 0.5 + 0.5 * math.sin(x * f2 + p2 + 0.7 * math.sin(x * 11.0))
                cl += a * math.exp(-t * t) * brk * brk
        if cl > 0.0:
            c = mix(c, lit, min(cl, 0.7))

    # sun glow and disc
    glow = math.exp(-(dist / 0.22) ** 2)
    c = mix(c, SUN_GLOW, 0.55 * glow)
    disc = smoothstep(SUN_R + pix, SUN_R - pix, dist)
    if disc > 0.0:
        c = mix(c, mix(SUN_CORE, SUN_GLOW, (dist / SUN_R) ** 3), disc)

    if detailed:
        for cx, cy, r, col, a in DISCS:
            ddx, ddy = x - cx, y - cy
            if abs(ddx) < r + pix and abs(ddy) < r + pix:
                d = math.sqrt(ddx * ddx + ddy * ddy)
                cov = smoothstep(r + 1.5 * pix, r - 1.5 * pix, d)
                if cov > 0.0:
                    rim = (d / r) ** 4
                    c = mix(c, col, a * cov * (0.6 + 0.4 * rim))

    # two mountain ranges, hazier far away, both fading into the horizon haze
    haze = sky_at(HORIZON)
    r1 = far_ridge(x)
    cov = smoothstep(r1 - pix, r1 + pix, y)
    if cov > 0.0:
        h = mix(FAR_HILL, haze, 0.35 + 0.5 * clamp01((y - r1) / (HORIZON - r1 + 1e-6)))
        c = mix(c, h, cov)
    r2 = near_ridge(x)
    cov = smoothstep(r2 - pix, r2 + pix, y)
    if cov > 0.0:
        h = mix(NEAR_HILL, haze, 0.15 + 0.55 * clamp01((y - r2) / (HORIZON - r2 + 1e-6)) ** 2)
        c = mix(c, h, cov)
    return c


WATER_DEEP = (12, 30, 64)
GLITTER = (255, 226, 176)


def water(x, y, pix):
    depth = y - HORIZON
    wob = (0.006 * fine(310.0, pix) * (0.3 + depth * 6.0)
           * math.sin(y * 310.0 + 2.0 * math.sin(x * 9.0)))
    my = HORIZON - depth * 1.1
    c = upper_scene(x + wob, my, pix, False)
    c = mix(c, WATER_DEEP, 0.30 + 0.9 * depth)
    stripes = 1.0 + 0.08 * fine(540.0, pix) * math.sin(y * 540.0 + 3.0 * math.sin(x * 6.0 + y * 40.0))
    c = (c[0] * stripes, c[1] * stripes, c[2] * stripes)
    # sun glitter path: broken horizontal sparkle lines, their average
    # brightness where they would be too fine to draw
    wdt = 0.025 + 0.5 * depth
    g = math.exp(-((x - SUN_X) / wdt) ** 2)
    if g > 0.01:
        s = (0.5 + 0.5 * math.sin(y * 720.0 + 2.0 * math.sin(x * 23.0))) ** 4
        s *= 0.55 + 0.45 * math.sin(x * 130.0 + y * 900.0)
        s = 0.15 + (s - 0.15) * fine(720.0, pix)
        c = mix(c, GLITTER, 0.95 * g * s)
    # bright line where water meets the hills
    c = mix(c, GLITTER, 0.5 * math.exp(-(depth / 0.004) ** 2))
    return c


DUNE_HI, DUNE_LO, DUNE_RIM = (44, 104, 134), (14, 44, 82), (255, 172, 112)
FRONT_HI, FRONT_LO, FRONT_RIM = (26, 54, 96), (8, 16, 42), (250, 130, 130)


def dune(c, x, y, pix, top, hi, lo, rim, rim_k, span, band_k):
    cov = smoothstep(top - pix, top + pix, y)
    if cov <= 0.0:
        return c
    d = y - top
    body = mix(hi, lo, clamp01(d / span))
    band = 1.0 - band_k * (0.5 + 0.5 * math.sin(d * 120.0 + 1.5 * math.sin(x * 5.0 + d * 9.0)))
    body = (body[0] * band, body[1] * band, body[2] * band)
    body = mix(body, rim, rim_k * math.exp(-(d / 0.006) ** 2))
    return mix(c, body, cov)


def scene(x, y, pix, detailed, dune_y=None, front_y=None):
    """The whole scene at one point; the dune tops may be passed in when
    the caller has them per column already."""
    if y < HORIZON - pix:
        c = upper_scene(x, y, pix, detailed)
    elif y > HORIZON + pix:
        c = water(x, y, pix)
    else:
        t = smoothstep(HORIZON - pix, HORIZON + pix, y)
        c = mix(upper_scene(x, y, pix, detailed), water(x, y, pix), t)
    if dune_y is None:
        dune_y, front_y = dune_top(x), front_top(x)
    c = dune(c, x, y, pix, dune_y, DUNE_HI, DUNE_LO, DUNE_RIM, 0.55, 0.20, 0.14)
    c = dune(c, x, y, pix, front_y, FRONT_HI, FRONT_LO, FRONT_RIM, 0.35, 0.12, 0.24)
    return c


def render_picture(width, height):
    aspect = width / height
    pix = 1.0 / height
    cols = [(i + 0.5) / height for i in range(width)]
    dunes = [dune_top(x) for x in cols]
    fronts = [front_top(x) for x in cols]

    def pixel(i, j):
        x, y = cols[i], (j + 0.5) / height
        c = scene(x, y, pix, True, dunes[i], fronts[i])
        # gentle vignette
        vx, vy = x / aspect - 0.5, y - 0.5
        v = 1.0 - 0.35 * (vx * vx + vy * vy)
        return (c[0] * v, c[1] * v, c[2] * v)

    return to_bytes(width, height, pixel)


# --------------------------------------------------------------------------
# the logo: "VELANTO" in geometric block letters
#
# Each letter is a union of shapes given as signed distance functions in
# pixel units (negative inside). Coverage = 0.5 - distance gives edges
# anti-aliased to one pixel.

def sd_box(px, py, x0, y0, x1, y1):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    qx = abs(px - cx) - (x1 - x0) * 0.5
    qy = abs(py - cy) - (y1 - y0) * 0.5
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0)


def sd_round_box(px, py, x0, y0, x1, y1, r):
    return sd_box(px, py, x0 + r, y0 + r, x1 - r, y1 - r) - r


def sd_polygon(px, py, pts):
    d = float("inf")
    inside = False
    n = len(pts)
    for k in range(n):
        ax, ay = pts[k]
        bx, by = pts[k - 1]
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey))
        qx, qy = wx - ex * t, wy - ey * t
        d = min(d, qx * qx + qy * qy)
        if (ay > py) != (by > py) and px < ax + (bx - ax) * (py - ay) / (by - ay):
            inside = not inside
    d = math.sqrt(d)
    return -d if inside else d


def glyph_shapes(ch, x0, top, cap, stroke):
    """Shapes of one letter with its left edge at x0; returns (shapes, width)."""
    h = cap
    t = stroke
    y0, y1 = top, top + h

    def slanted(run):
        # horizontal width of a diagonal stroke of thickness t that covers
        # `run` pixels sideways over the full letter height
        return t * math.sqrt(1.0 + (run / h) ** 2)

    if ch == "V" or ch == "A":
        w = 0.86 * h
        s = slanted(w * 0.5)
        tau = (w * 0.5 - s) / (w * 0.5 - s * 0.5)
        pts = [(0, 0), (s, 0), (w / 2, tau), (w - s, 0), (w, 0),
               (w / 2 + s / 2, 1), (w / 2 - s / 2, 1)]
        if ch == "V":
            shapes = [("poly", [(x0 + px, y0 + py * h) for px, py in pts])]
        else:
            pts = [(x0 + px, y1 - py * h) for px, py in pts]
            bar_y = y0 + 0.62 * h
            # bar spans from the middle of the left leg to the middle of the right
            frac = (y1 - (bar_y + t / 2)) / h
            left = x0 + frac * (w / 2 - s / 2) + s * 0.5
            shapes = [("poly", pts), ("box", (left, bar_y, x0 + w - (left - x0), bar_y + t))]
        return shapes, w
    if ch == "E":
        w = 0.62 * h
        return [("box", (x0, y0, x0 + t, y1)),
                ("box", (x0, y0, x0 + w, y0 + t)),
                ("box", (x0, y0 + (h - t) / 2, x0 + w * 0.88, y0 + (h + t) / 2)),
                ("box", (x0, y1 - t, x0 + w, y1))], w
    if ch == "L":
        w = 0.58 * h
        return [("box", (x0, y0, x0 + t, y1)), ("box", (x0, y1 - t, x0 + w, y1))], w
    if ch == "N":
        w = 0.74 * h
        s = slanted(w - t)
        diag = [(x0, y0), (x0 + s, y0), (x0 + w, y1), (x0 + w - s, y1)]
        return [("box", (x0, y0, x0 + t, y1)), ("box", (x0 + w - t, y0, x0 + w, y1)),
                ("poly", diag)], w
    if ch == "T":
        w = 0.70 * h
        return [("box", (x0, y0, x0 + w, y0 + t)),
                ("box", (x0 + (w - t) / 2, y0, x0 + (w + t) / 2, y1))], w
    if ch == "O":
        w = 0.80 * h
        r = 0.30 * h
        return [("ring", (x0, y0, x0 + w, y1, r, t))], w
    raise ValueError("no glyph for %r" % ch)


def shape_distance(shape, px, py):
    kind, a = shape
    if kind == "box":
        return sd_box(px, py, *a)
    if kind == "poly":
        return sd_polygon(px, py, a)
    x0, y0, x1, y1, r, t = a
    outer = sd_round_box(px, py, x0, y0, x1, y1, r)
    inner = sd_round_box(px, py, x0 + t, y0 + t, x1 - t, y1 - t, max(r - t, 0.5))
    return max(outer, -inner)


def bounds(shape):
    kind, a = shape
    if kind == "poly":
        xs, ys = [p[0] for p in a], [p[1] for p in a]
        return min(xs), min(ys), max(xs), max(ys)
    return a[0], a[1], a[2], a[3]


LOGO_W, LOGO_H = 249, 65
LOGO_INK = [(0.00, (242, 128, 46)), (0.35, (222, 62, 108)),
            (0.68, (128, 44, 146)), (1.00, (40, 62, 150))]


def render_logo():
    word = "VELANTO"
    cap, stroke, gap = 40.0, 8.4, 5.0
    top = 9.0
    # lay out once at x = 0 to learn the width, then centre
    widths = [glyph_shapes(ch, 0.0, top, cap, stroke)[1] for ch in word]
    total = sum(widths) + gap * (len(word) - 1)
    x = (LOGO_W - total) / 2.0
    left_edge = x
    shapes = []
    for ch in word:
        s, w = glyph_shapes(ch, x, top, cap, stroke)
        shapes.extend(s)
        x += w + gap
    right_edge = x - gap
    boxes = [bounds(s) for s in shapes]

    def ink_distance(px, py):
        d = 1e9
        for s, (bx0, by0, bx1, by1) in zip(shapes, boxes):
            if bx0 - 4 <= px <= bx1 + 4 and by0 - 4 <= py <= by1 + 4:
                d = min(d, shape_distance(s, px, py))
        return d

    line_y = top + cap + 6.5

    def pixel(i, j):
        px, py = i + 0.5, j + 0.5
        c = (255.0, 255.0, 255.0)
        # faint warm wash behind the word, white at the edges
        wash = math.exp(-((px - LOGO_W / 2) / 110.0) ** 2 - ((py - 30) / 26.0) ** 2)
        c = mix(c, (255, 236, 222), 0.55 * wash)
        u = clamp01((px - left_edge) / (right_edge - left_edge))
        ink = gradient(LOGO_INK, u)
        # underline, fading out at both ends
        dl = abs(py - line_y) - 1.1
        if dl < 1.0 and left_edge - 4 < px < right_edge + 4:
            fade = math.sin(math.pi * clamp01((px - left_edge + 4) / (right_edge - left_edge + 8)))
            c = mix(c, ink, clamp01(0.5 - dl) * fade * 0.9)
        # soft shadow, then the letters
        sd = ink_distance(px - 1.6, py - 1.8)
        if sd < 3.0:
            c = mix(c, (120, 96, 130), 0.28 * smoothstep(2.5, -1.0, sd))
        d = ink_distance(px, py)
        cov = clamp01(0.5 - d)
        if cov > 0.0:
            shade = 1.12 - 0.22 * clamp01((py - top) / cap)
            col = (min(ink[0] * shade, 255), min(ink[1] * shade, 255), min(ink[2] * shade, 255))
            c = mix(c, col, cov)
        return c

    return to_bytes(LOGO_W, LOGO_H, pixel)


# --------------------------------------------------------------------------
# 16-colour button glyphs

# The standard 16-colour VGA palette in Windows order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT = 3     # olive
DARK_GREY = 8
WHITE = 15

# Drawing characters for the glyph art below.
INK = {".": TRANSPARENT, "k": 0, "M": 1, "G": 2, "n": 4, "p": 5, "t": 6,
       "s": 7, "d": 8, "r": 9, "g": 10, "y": 11, "b": 12, "f": 13, "c": 14,
       "w": 15}

# Row 15 and column 15 stay empty: the disabled image needs room for its
# one-pixel highlight offset.
ARROW_UP = """
................
.......M........
......MrM.......
.....MrrrM......
....MrrrrrM.....
...MrrrrrrrM....
..MrrrrrrrrrM...
.MrrrrrrrrrrrM..
.MMMMrrrrrMMMM..
....MrrrrrM.....
....MrrrrrM.....
....MrrrrrM.....
....MrrrrrM.....
....MMMMMMM.....
................
................
"""

BULB = """
................
.....ddddd......
....dyyyyyd.....
...dywwyyyyd....
..dywyyyyyyyd...
..dwyyyyyyyyd...
..dwyyyyyyyyd...
..dyyyyyyyyyd...
...dyyyyyyyd....
....dyyyyyd.....
.....dyyyd......
.....dsssd......
.....ddddd......
.....dsssd......
......ddd.......
................
"""


def parse_art(art):
    rows = [line for line in art.strip("\n").split("\n")]
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), "glyph art must be 16x16"
    return [[INK[ch] for ch in row] for row in rows]


def check_mark():
    """A thick check mark: light green body with a dark green outline."""
    pts = [(2.5, 8.0), (6.0, 11.5), (12.5, 3.0)]

    def dist(px, py):
        best = 1e9
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            ex, ey = bx - ax, by - ay
            t = clamp01(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey))
            qx, qy = px - ax - ex * t, py - ay - ey * t
            best = min(best, math.sqrt(qx * qx + qy * qy))
        return best

    img = [[TRANSPARENT] * 16 for _ in range(16)]
    for y in range(15):
        for x in range(15):
            d = dist(x, y)
            if d <= 1.25:
                img[y][x] = 10
            elif d <= 2.2:
                img[y][x] = 2
    return img


def disabled(img):
    """The usual disabled look: the shape in dark grey with a white copy
    one pixel down and right, so it seems etched into the button."""
    out = [[TRANSPARENT] * 16 for _ in range(16)]
    mask = [(x, y) for y in range(16) for x in range(16) if img[y][x] != TRANSPARENT]
    for x, y in mask:
        if x + 1 < 16 and y + 1 < 16:
            out[y + 1][x + 1] = WHITE
    for x, y in mask:
        out[y][x] = DARK_GREY
    return out


def bmp16(left, right):
    """A 32 x 16, 4-bit, BI_RGB, bottom-up Windows bitmap."""
    width, height = 32, 16
    stride = ((width * 4 + 31) // 32) * 4
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA16)
    pixels = bytearray()
    for y in range(height - 1, -1, -1):
        row = left[y] + right[y]
        packed = bytearray((row[i] << 4) | row[i + 1] for i in range(0, width, 2))
        packed += bytes(stride - len(packed))
        pixels += packed
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels),
                       2835, 2835, 16, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + bytes(pixels)


# --------------------------------------------------------------------------
# the icon: the sunset cut into a 3 x 3 board of tiles, the top-right tile
# not yet in place

ICON_LAYOUT = {16: (1, 4, 1), 32: (2, 8, 2), 48: (3, 12, 3),   # margin, tile, gap
               256: (16, 64, 16)}
ICON_SIZES = [16, 32, 48, 256]
ICON_PNG_SIZE = 256         # entries this size are PNG streams, as Windows expects
ICON_VIEW = 0.62            # side of the square of the scene shown, centred on the sun
MISSING_TILE = (2, 0)


def render_icon_image(size):
    margin, tile, gap = ICON_LAYOUT[size]
    radius = max(tile * 0.18, 0.8)
    board = 3 * tile + 2 * gap
    ss = 4
    rgba = []
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    px = i + (si + 0.5) / ss
                    py = j + (sj + 0.5) / ss
                    col = None
                    for ty in range(3):
                        for tx in range(3):
                            if (tx, ty) == MISSING_TILE:
                                continue
                            x0 = margin + tx * (tile + gap)
                            y0 = margin + ty * (tile + gap)
                            if sd_round_box(px, py, x0, y0, x0 + tile, y0 + tile, radius) <= 0:
                                k = ICON_VIEW / board
                                sx = SUN_X + (px - margin - board / 2) * k
                                sy = SUN_Y + (py - margin - board / 2) * k
                                col = scene(sx, sy, k, False)
                                # a touch of light on the top-left of each tile
                                f = clamp01(((px - x0) + (py - y0)) / (1.2 * tile))
                                col = mix(col, (255, 255, 255), 0.22 * (1.0 - f))
                                if size >= 32 and py > y0 + tile - max(1.0, tile / 8.0):
                                    col = mix(col, (0, 0, 0), 0.3)
                    # the empty place is marked by a thin outline
                    if col is None and size >= 32:
                        x0 = margin + MISSING_TILE[0] * (tile + gap)
                        y0 = margin + MISSING_TILE[1] * (tile + gap)
                        d = sd_round_box(px, py, x0 + 0.5, y0 + 0.5, x0 + tile - 0.5,
                                         y0 + tile - 0.5, radius)
                        if abs(d) < 0.5 * max(1, size // 32):
                            col = (140, 52, 136)
                    if col is not None:
                        acc[0] += col[0]
                        acc[1] += col[1]
                        acc[2] += col[2]
                        acc[3] += 1.0
            n = acc[3]
            if n == 0:
                rgba.append((0, 0, 0, 0))
            else:
                rgba.append((int(acc[0] / n + 0.5), int(acc[1] / n + 0.5),
                             int(acc[2] / n + 0.5), int(255 * n / (ss * ss) + 0.5)))
    return rgba


def png(size, rgba):
    """A size x size RGBA PNG: 8 bits a channel, no filter, one IDAT chunk."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for r, g, b, a in rgba[y * size:(y + 1) * size]:
            raw += bytes((r, g, b, a))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = []
    for size in sizes:
        rgba = render_icon_image(size)
        if size == ICON_PNG_SIZE:
            images.append((size, png(size, rgba)))
            continue
        xor = bytearray()
        for y in range(size - 1, -1, -1):
            for x in range(size):
                r, g, b, a = rgba[y * size + x]
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for y in range(size - 1, -1, -1):
            row = bytearray(mask_stride)
            for x in range(size):
                if rgba[y * size + x][3] == 0:
                    row[x >> 3] |= 0x80 >> (x & 7)
            mask += row
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                             len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, header + bytes(xor) + bytes(mask)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


# --------------------------------------------------------------------------
# writing and JPEG encoding

def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def write_jpeg(name, width, height, rgb, quality, workdir):
    ppm = os.path.join(workdir, name + ".ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)
    # Sequential (baseline) Huffman JPEG with the standard tables, JFIF
    # header, YCbCr 4:2:0. No progressive mode, no restart markers.
    subprocess.run(["cjpeg", "-quality", str(quality), "-baseline", "-dct", "int",
                    "-outfile", os.path.join(HERE, name), ppm], check=True)


# --------------------------------------------------------------------------
# read-back checks

class CheckFailed(Exception):
    pass


def require(cond, what):
    if not cond:
        raise CheckFailed(what)


def jpeg_info(path):
    """Walks the markers up to the first scan; returns a dict of facts."""
    data = open(path, "rb").read()
    require(data[:2] == b"\xff\xd8", path + ": no SOI marker")
    require(data[-2:] == b"\xff\xd9", path + ": does not end with EOI")
    info = {"size": len(data), "jfif": False, "sof": None, "restart": False}
    pos = 2
    while pos < len(data):
        require(data[pos] == 0xFF, path + ": marker expected at %d" % pos)
        marker = data[pos + 1]
        if marker == 0xFF:
            pos += 1
            continue
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        body = data[pos + 4:pos + 2 + length]
        if marker == 0xE0 and body[:5] == b"JFIF\x00":
            info["jfif"] = True
        elif marker == 0xDD:
            info["restart"] = struct.unpack(">H", body[:2])[0] != 0
        elif 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            require(info["sof"] is None, path + ": more than one frame header")
            prec, h, w, ncomp = struct.unpack(">BHHB", body[:6])
            comps = [struct.unpack(">BBB", body[6 + 3 * k:9 + 3 * k]) for k in range(ncomp)]
            info.update(sof=marker, precision=prec, width=w, height=h,
                        components=ncomp, sampling=[(c[1] >> 4, c[1] & 15) for c in comps])
        elif marker == 0xDA:
            break
        pos += 2 + length
    return info


def decode_ppm(path):
    out = subprocess.run(["djpeg", "-pnm", path], check=True, stdout=subprocess.PIPE).stdout
    # header: "P6" w h maxval, each followed by one whitespace byte; the
    # pixel data may itself begin with bytes that look like whitespace
    fields, pos = [], 0
    while len(fields) < 4:
        while out[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not out[end:end + 1].isspace():
            end += 1
        fields.append(out[pos:end])
        pos = end + 1
    require(fields[0] == b"P6", path + ": djpeg did not give colour output")
    w, h = int(fields[1]), int(fields[2])
    require(len(out) - pos == w * h * 3, path + ": decoded data has the wrong length")
    return w, h, out[pos:]


def check_jpeg(name, width, height, max_bytes):
    path = os.path.join(HERE, name)
    info = jpeg_info(path)
    require(info["sof"] == 0xC0, "%s: frame is SOF%d, not baseline SOF0" % (name, (info["sof"] or 0xC0) - 0xC0))
    require(info["precision"] == 8, name + ": not 8-bit")
    require((info["width"], info["height"]) == (width, height),
            "%s: is %dx%d, expected %dx%d" % (name, info["width"], info["height"], width, height))
    require(info["components"] == 3, name + ": %d components, expected 3" % info["components"])
    require(info["jfif"], name + ": no JFIF header")
    require(not info["restart"], name + ": uses restart markers")
    require(info["size"] <= max_bytes, "%s: %d bytes, over %d" % (name, info["size"], max_bytes))
    w, h, pix = decode_ppm(path)
    require((w, h) == (width, height), name + ": decoded size differs from header")
    return info, pix


def tile_contrast(pix, width, height, tile):
    """Smallest mean absolute difference between full neighbouring tiles."""
    cols, rows = width // tile, height // tile

    def tile_bytes(tx, ty):
        out = bytearray()
        for y in range(ty * tile, ty * tile + tile):
            s = (y * width + tx * tile) * 3
            out += pix[s:s + tile * 3]
        return out

    tiles = {(tx, ty): tile_bytes(tx, ty) for ty in range(rows) for tx in range(cols)}
    worst = 1e9
    for (tx, ty), a in tiles.items():
        for nb in ((tx + 1, ty), (tx, ty + 1)):
            if nb in tiles:
                b = tiles[nb]
                diff = sum(abs(p - q) for p, q in zip(a, b)) / len(a)
                worst = min(worst, diff)
    return worst


def check_bmp(name, expect_left, expect_right):
    data = open(os.path.join(HERE, name), "rb").read()
    magic, fsize, _, _, offset = struct.unpack("<2sIHHI", data[:14])
    (bsize, w, h, planes, bpp, comp, isize, _, _, used, _) = struct.unpack("<IiiHHIIiiII", data[14:54])
    require(magic == b"BM", name + ": not a BMP")
    require(fsize == len(data), name + ": file size field wrong")
    require(bsize == 40, name + ": not a BITMAPINFOHEADER")
    require((w, h) == (32, 16), name + ": %dx%d, expected 32x16 bottom-up" % (w, h))
    require(planes == 1 and bpp == 4 and comp == 0, name + ": not 4-bit BI_RGB")
    require(offset == 14 + 40 + 64 and isize == 16 * 16 and len(data) == offset + isize,
            name + ": unexpected layout")
    pal = [tuple(data[54 + 4 * k:57 + 4 * k][::-1]) for k in range(16)]
    require(pal == VGA16, name + ": palette is not the standard 16 colours")
    # unpack again and compare with what was meant to be drawn
    got = [[0] * 32 for _ in range(16)]
    for row in range(16):
        line = data[offset + row * 16:offset + row * 16 + 16]
        y = 15 - row
        for k, byte in enumerate(line):
            got[y][2 * k] = byte >> 4
            got[y][2 * k + 1] = byte & 15
    want = [expect_left[y] + expect_right[y] for y in range(16)]
    require(got == want, name + ": pixels read back differ")
    for half in (expect_left, expect_right):
        require(half[0][0] == TRANSPARENT and half[15][15] == TRANSPARENT,
                name + ": corners must be transparent olive")
        require(any(v != TRANSPARENT for row in half for v in row), name + ": empty image")
    require(all(v in (TRANSPARENT, DARK_GREY, WHITE) for row in expect_right for v in row),
            name + ": disabled image must be grey only")


def check_ico(name, sizes):
    data = open(os.path.join(HERE, name), "rb").read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    require(reserved == 0 and kind == 1 and count == len(sizes), name + ": bad icon header")
    end = 6 + 16 * count
    for k, size in enumerate(sizes):
        w, h, ncol, res, planes, bpp, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * k:22 + 16 * k])
        require((w or 256, h or 256) == (size, size) and bpp == 32 and planes == 1,
                name + ": bad entry %d" % k)
        require(offset == end and offset + length <= len(data), name + ": bad entry offset")
        if size == ICON_PNG_SIZE:
            check_png(name, data[offset:offset + length], size)
            end = offset + length
            continue
        bsize, bw, bh, bplanes, bbpp, comp = struct.unpack("<IiiHHI", data[offset:offset + 20])
        require(bsize == 40 and bw == size and bh == 2 * size and bbpp == 32 and comp == 0,
                name + ": bad image header in entry %d" % k)
        mask_stride = ((size + 31) // 32) * 4
        require(length == 40 + size * size * 4 + mask_stride * size, name + ": bad entry length")
        alphas = data[offset + 40 + 3:offset + 40 + size * size * 4:4]
        require(0 < sum(1 for a in alphas if a == 255) < size * size,
                name + ": %d px image needs both opaque and clear pixels" % size)
        end = offset + length
    require(end == len(data), name + ": trailing bytes")


def check_png(name, data, size):
    require(data[:8] == b"\x89PNG\r\n\x1a\n", name + ": %d px entry is no PNG" % size)
    length, kind = struct.unpack(">I4s", data[8:16])
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    require(kind == b"IHDR" and (w, h, depth, colour) == (size, size, 8, 6),
            name + ": %d px PNG is not %d x %d RGBA" % (size, size, size))
    pos, raw = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            raw += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    pixels = zlib.decompress(raw)
    require(len(pixels) == size * (1 + 4 * size), name + ": %d px PNG has wrong data" % size)
    alphas = [pixels[y * (1 + 4 * size) + 1 + 4 * x + 3] for y in range(size) for x in range(size)]
    require(0 < sum(1 for a in alphas if a == 255) < size * size,
            name + ": %d px image needs both opaque and clear pixels" % size)


def check_manifest(name):
    root = ET.parse(os.path.join(HERE, name)).getroot()
    text = ET.tostring(root, encoding="unicode")
    for needed in ("Microsoft.Windows.Common-Controls", "6595b64144ccf1df", "asInvoker",
                   "PerMonitorV2,PerMonitor", "true/pm"):
        require(needed in text, name + ": lacks " + needed)
    require("activeCodePage" not in text, name + ": must not set activeCodePage")


# --------------------------------------------------------------------------

def main():
    if shutil.which("cjpeg") is None or shutil.which("djpeg") is None:
        sys.exit("make_pictures: cjpeg/djpeg not found (Debian package libjpeg-turbo-progs)")

    up = parse_art(ARROW_UP)
    down = [up[14 - y] for y in range(15)] + [up[15]]
    bulb = parse_art(BULB)
    ok = check_mark()
    glyphs = {"arrow_up.bmp": up, "arrow_down.bmp": down, "bulb.bmp": bulb, "ok.bmp": ok}
    for name, img in glyphs.items():
        write(name, bmp16(img, disabled(img)))

    write("velanto.ico", ico(ICON_SIZES))

    with tempfile.TemporaryDirectory() as tmp:
        write_jpeg("velanto.jpg", 1024, 768, render_picture(1024, 768), JPEG_QUALITY, tmp)
        write_jpeg("velanto_p.jpg", 300, 225, render_picture(300, 225), JPEG_QUALITY, tmp)
        write_jpeg("logo.jpg", LOGO_W, LOGO_H, render_logo(), LOGO_QUALITY, tmp)

    try:
        _, pix = check_jpeg("velanto.jpg", 1024, 768, 300 * 1024)
        contrast = tile_contrast(pix, 1024, 768, 100)
        require(contrast >= 5.0,
                "velanto.jpg: neighbouring 100x100 tiles too alike (%.1f)" % contrast)
        check_jpeg("velanto_p.jpg", 300, 225, 64 * 1024)
        _, logo = check_jpeg("logo.jpg", LOGO_W, LOGO_H, 64 * 1024)
        corner = logo[:3]
        require(min(corner) >= 240, "logo.jpg: background is not white-ish")
        for name, img in glyphs.items():
            check_bmp(name, img, disabled(img))
        check_ico("velanto.ico", ICON_SIZES)
        check_manifest("velanto.manifest")
    except CheckFailed as e:
        sys.exit("make_pictures: CHECK FAILED: %s" % e)

    for name in ("velanto.jpg", "velanto_p.jpg", "logo.jpg", *glyphs, "velanto.ico"):
        print("%-16s %7d bytes" % (name, os.path.getsize(os.path.join(HERE, name))))
    print("smallest difference between neighbouring picture tiles: %.1f" % contrast)


if __name__ == "__main__":
    main()
