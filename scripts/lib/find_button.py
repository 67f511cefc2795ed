#!/usr/bin/env python3
"""Finds a push button on a screenshot of a window's client area, as a user's eye would.

Usage: find_button.py SCREENSHOT.ppm N         the Nth button from the right on the bottom row
       find_button.py SCREENSHOT.ppm '#RRGGBB'  the widest button filled with that colour
Prints "X Y" (the button's centre) in the screenshot's coordinates. Bottom-row buttons are
told from the window background (#f6f8fb) by their own fill; runs of fill closer than 4
pixels belong to one button.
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


def centre_of_colour(width, height, pixels, colour):
    """The centre of the widest area of the colour that is at least 10 pixels high (a
    focus frame or a border line of the same colour is thinner)."""
    wanted = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))

    def matches(x, y):
        i = (y * width + x) * 3
        return (pixels[i], pixels[i + 1], pixels[i + 2]) == wanted

    def column_extent(x, y):
        top = bottom = y
        while top > 0 and matches(x, top - 1):
            top -= 1
        while bottom < height - 1 and matches(x, bottom + 1):
            bottom += 1
        return top, bottom

    best = None  # length, x, top, bottom
    for y in range(height):
        run = 0
        for x in range(width + 1):
            if x < width and matches(x, y):
                run += 1
                continue
            if run >= 40 and (best is None or run > best[0]):
                centre = x - run // 2 - 1
                top, bottom = column_extent(x - run + 2, y)
                if bottom - top >= 9:
                    best = (run, centre, top, bottom)
            run = 0
    if best is None:
        sys.exit(f"no button in {colour}")
    return best[1], (best[2] + best[3]) // 2


def main():
    width, height, pixels = read_ppm(sys.argv[1])
    if sys.argv[2].startswith("#"):
        print(*centre_of_colour(width, height, pixels, sys.argv[2]))
        return
    wanted = int(sys.argv[2])

    def runs_at(y):
        """Runs of fill on row y, right to left, as (left, right)."""
        found, start, gap, end = [], None, 0, 0
        for x in range(width - 1, -1, -1):
            if is_fill(pixels, width, x, y):
                if start is None:
                    start = x
                gap = 0
                end = x
            elif start is not None:
                gap += 1
                if gap >= 4:
                    found.append((end, start))
                    start = None
        if start is not None:
            found.append((end, start))
        return found

    # From the bottom up, the first row whose rightmost run is button-sized (a frame's
    # border line runs across most of the window instead).
    y = None
    for row in range(height - 4, max(height - 100, 0), -1):
        found = [r for r in runs_at(row) if r[1] - r[0] >= 40]
        if found and found[0][1] - found[0][0] < width // 2:
            left = found[0][0] + 2
            top = bottom = row
            while top > 0 and is_fill(pixels, width, left, top - 1):
                top -= 1
            y = (top + row) // 2
            break
    if y is None:
        sys.exit("no button row found")
    runs = runs_at(y)
    # Buttons are at least 40 pixels wide; a narrower run is a border or a separator.
    buttons = [r for r in runs if r[1] - r[0] >= 40]
    if len(buttons) < wanted:
        sys.exit(f"only {len(buttons)} buttons on the bottom row")
    left, right = buttons[wanted - 1]
    print((left + right) // 2, y)


main()
