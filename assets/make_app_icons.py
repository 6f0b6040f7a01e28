#!/usr/bin/env python3
"""Draws the program's desktop icons from the window's emblem into dist/unix/icons/.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_app_icons.py

    icons/hicolor/NxN/apps/io.github.xuange.qingjianbu.png   the resting emblem (frame 24),
                 N = 16, 24, 32, 48, 64, 128, 256; see-through corners. The 256 px one is
                 also compiled into the program as its window icon.
    icons/hicolor/scalable/apps/io.github.xuange.qingjianbu.svg   the same emblem drawn
                 with shapes and a gradient, for any size.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_window_images  # noqa: E402

APP_ID = "io.github.xuange.qingjianbu"
SIZES = (16, 24, 32, 48, 64, 128, 256)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dist", "unix", "icons", "hicolor")


def svg_icon():
    s = 256.0
    c = s / 2
    r_out, r_in = s * 0.46, s * 0.30
    line = s / 128

    def pts(points):
        return " ".join("%.1f,%.1f" % (c + x * s, c + y * s) for x, y in points)

    waves = []
    for k in range(3):
        y = c + s * (0.19 + 0.035 * k)
        if y < c + r_in - line:
            half = ((r_in * r_in - (y - c) ** 2) ** 0.5) - line
            waves.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#5aa0dc" stroke-width="%.1f"/>'
                         % (c - half, y, c + half, y, line * 2))
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs><linearGradient id="jade" x1="0" y1="0" x2="1" y2="0">'
        '<stop offset="0" stop-color="#146e46"/><stop offset="1" stop-color="#aaf0be"/></linearGradient></defs>',
        # the jade ring, lit from the right as the resting frame is
        '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="none" stroke="url(#jade)" stroke-width="%.1f"/>'
        % (c, c, (r_out + r_in) / 2, r_out - r_in),
        '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="none" stroke="#0a4632" stroke-width="%.1f"/>'
        % (c, c, r_out - line / 2, line),
        # the water, the boat and the waves
        '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#ebf8ff" stroke="#0a4632" stroke-width="%.1f"/>'
        % (c, c, r_in, line),
        '<polygon points="%s" fill="#783c14"/>' % pts([(-0.20, 0.06), (0.20, 0.06), (0.13, 0.15), (-0.13, 0.15)]),
        '<polygon points="%s" fill="#e14632"/>' % pts([(-0.01, -0.22), (-0.01, 0.04), (-0.17, 0.04)]),
        '<polygon points="%s" fill="#fac83c"/>' % pts([(0.02, -0.17), (0.02, 0.04), (0.14, 0.04)]),
        '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#50280a" stroke-width="%.1f"/>'
        % (c, c - s * 0.24, c, c + s * 0.06, line * 2),
    ] + waves + ["</svg>", ""])


def main():
    for size in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        make_window_images.frame(24, size).save(os.path.join(folder, APP_ID + ".png"), optimize=True)
    folder = os.path.join(OUT, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg_icon())


if __name__ == "__main__":
    main()
