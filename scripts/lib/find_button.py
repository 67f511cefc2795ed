#!/usr/bin/env python3
"""Finds the centre of the Nth push button from the right on a dialog's bottom button row.

Usage: find_button.py SCREENSHOT.ppm N   (the screenshot is of the window's client area)
Prints "X Y" in the screenshot's coordinates. Buttons are told from the window background
(#f6f8fb) by their own fill; runs of fill closer than 4 pixels belong to one button.
"""
import sys

BACKGROUND = (0xF6, 0xF8, 0xFB)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def is_fill(pixels, width, x, y):
    i = (y * width + x) * 3
    return sum(abs(pixels[i + c] - BACKGROUND[c]) for c in range(3)) > 24


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    wanted = int(sys.argv[2])
    # The rightmost button's column: a little inside the right margin, found from below.
    probe_x = None
    for x in range(width - 17, width // 2, -1):
        if any(is_fill(pixels, width, x, y) for y in range(height - 60, height - 4)):
            probe_x = x - 8
            break
    if probe_x is None:
        sys.exit("no button row found")
    rows = [y for y in range(height - 80, height - 4) if is_fill(pixels, width, probe_x, y)]
    if not rows:
        sys.exit("no button row found")
    bottom = rows[-1]
    top = bottom
    while top - 1 in rows:
        top -= 1
    y = (top + bottom) // 2
    runs, start, gap = [], None, 0
    for x in range(width - 1, -1, -1):
        if is_fill(pixels, width, x, y):
            if start is None:
                start = x
            gap = 0
            end = x
        elif start is not None:
            gap += 1
            if gap >= 4:
                runs.append((end, start))
                start = None
    if start is not None:
        runs.append((end, start))
    # Buttons are at least 40 pixels wide; a narrower run is a border or a separator.
    buttons = [r for r in runs if r[1] - r[0] >= 40]
    if len(buttons) < wanted:
        sys.exit(f"only {len(buttons)} buttons on the bottom row")
    left, right = buttons[wanted - 1]
    print((left + right) // 2, y)


main()
