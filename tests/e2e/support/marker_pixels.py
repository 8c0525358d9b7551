#!/usr/bin/env python3
"""Counts the pixels of a rectangle of an X window that are drawn in the red of
the spelling marker (strong red, little green and blue), so a test can tell
whether a word is underlined as misspelt. With a fourth argument after the
rectangle, also writes the rectangle as a PNG file there (to look at).

Usage: marker_pixels.py WINDOW_ID X Y WIDTH HEIGHT [PNG]   (DISPLAY from the environment)
"""
import ctypes
import struct
import sys
import zlib

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the bits per pixel.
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
        ("bits_per_pixel", ctypes.c_int),
    ]


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw)))
        out.write(chunk(b"IEND", b""))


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
    info = image.contents
    if info.bits_per_pixel != 32:
        print("expected 32 bits per pixel, got %d" % info.bits_per_pixel, file=sys.stderr)
        return 1
    data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
    x11.XCloseDisplay(display)

    red = 0
    rows = []
    for row in range(info.height):
        line = []
        for col in range(info.width):
            at = row * info.bytes_per_line + col * 4
            b, g, r = data[at], data[at + 1], data[at + 2]  # little-endian BGRX
            if r >= 160 and g <= 110 and b <= 110 and r - max(g, b) >= 80:
                red += 1
            line += [r, g, b]
        rows.append(line)
    if len(sys.argv) > 6:
        write_png(sys.argv[6], info.width, info.height, rows)
    print(red)
    return 0


if __name__ == "__main__":
    sys.exit(main())
