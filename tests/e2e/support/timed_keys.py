#!/usr/bin/env python3
"""Types lower-case Latin letters through the XTEST extension, as xdotool
does, one every GAP_MS, and prints for each letter its number and the moment
(ms since 1970) by which the X server had taken its press and release. A
loaded machine slows the typing down; these moments say what was really sent.

Usage: timed_keys.py LETTERS GAP_MS   (DISPLAY from the environment)
"""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def main() -> int:
    letters, gap_ms = sys.argv[1], int(sys.argv[2])
    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    for number, letter in enumerate(letters, start=1):
        if not ("a" <= letter <= "z"):
            print(f"not a lower-case Latin letter: {letter!r}", file=sys.stderr)
            return 2
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(letter.encode()))
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
        print(f"{number} {time.time() * 1000:.0f}", flush=True)
        if number < len(letters):
            time.sleep(gap_ms / 1000)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
