#!/usr/bin/env python3
"""Prints a SHA-256 digest of the pixels of a rectangle of an X window, so a
test can tell whether what a window shows has changed.

Usage: window_digest.py WINDOW_ID X Y WIDTH HEIGHT   (DISPLAY from the environment)
"""
import ctypes
import hashlib
import sys

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the line length.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
    ]


def main() -> int:
    window = int(sys.argv[1], 0)
    x, y, width, height = (int(v) for v in sys.argv[2:6])
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open display", file=sys.stderr)
        return 1
    image = x11.XGetImage(display, window, x, y, width, height, ALL_PLANES, Z_PIXMAP)
    if not image:
        print("cannot read the window", file=sys.stderr)
        return 1
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
    print(hashlib.sha256(data).hexdigest())
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
