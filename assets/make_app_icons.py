#!/usr/bin/env python3
"""Draws the program's desktop icons from the window's emblem into dist/unix/icons/.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_app_icons.py

    icons/hicolor/NxN/apps/io.github.xuange.qingjianbu.png   the resting emblem (frame 24),
                 N = 16, 24, 32, 48, 64, 128, 256; see-through corners. The 256 px one is
                 also compiled into the program as its window icon.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_window_images  # noqa: E402

APP_ID = "io.github.xuange.qingjianbu"
SIZES = (16, 24, 32, 48, 64, 128, 256)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dist", "unix", "icons", "hicolor")


def main():
    for size in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        make_window_images.frame(24, size).save(os.path.join(folder, APP_ID + ".png"), optimize=True)


if __name__ == "__main__":
    main()
