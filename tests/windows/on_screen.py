#!/usr/bin/env python3
"""What a screenshot of one window shows, for the Windows screen tests under wine.

  on_screen.py find SHOT COLOUR
      the box "x y width height" of the largest patch of exactly that colour, or nothing
  on_screen.py whole SHOT --dpi D --buttons COLOUR,... [--background COLOUR --margin PIXELS] [--boxes FILE]
      each button whole on screen (its box written to FILE as "COLOUR x y width height", to click it): its colour fills a box clear of the window's edges, at least
      20 pixels (at 96 DPI) high, whose outer rows and columns no text crosses. With a
      background, nothing but it in the window's margin (PIXELS at 96 DPI, less one), and no text
      cut at the content's edge just inside it (a short run of other colours there, where a
      border or a line would run long). Prints each fault and ends with status 1 if any.
COLOUR is #rrggbb.
"""
import argparse
import re
import subprocess
import sys


class Shot:
    def __init__(self, path):
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        # "P6 WIDTH HEIGHT 255" and one blank, then the pixels, whose first bytes may be blanks too.
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", ppm)
        self.width, self.height = int(header[1]), int(header[2])
        self.raw = ppm[header.end():]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.raw[i:i + 3]

    def at_index(self, i):
        return self.raw[i * 3:i * 3 + 3]

    def indices_of(self, wanted):
        """Every pixel of exactly that colour, found at the speed of bytes.find."""
        position = self.raw.find(wanted)
        while position >= 0:
            if position % 3 == 0:
                yield position // 3
                position = self.raw.find(wanted, position + 3)
            else:
                position = self.raw.find(wanted, position + 1)


def colour(text):
    return bytes.fromhex(text.lstrip("#"))


def largest_patch(shot, wanted):
    """The bounding box (left, top, right, bottom) and size of the largest 4-connected patch."""
    seen = bytearray(shot.width * shot.height)
    best = None
    for start in shot.indices_of(wanted):
        if seen[start]:
            continue
        seen[start] = 1
        stack = [start]
        left, top, right, bottom, count = shot.width, shot.height, -1, -1, 0
        while stack:
            i = stack.pop()
            x, y = i % shot.width, i // shot.width
            left, right, top, bottom, count = min(left, x), max(right, x), min(top, y), max(bottom, y), count + 1
            for j, inside in ((i - 1, x > 0), (i + 1, x < shot.width - 1), (i - shot.width, y > 0),
                              (i + shot.width, y < shot.height - 1)):
                if inside and not seen[j] and shot.at_index(j) == wanted:
                    seen[j] = 1
                    stack.append(j)
        if best is None or count > best[1]:
            best = ((left, top, right, bottom), count)
    return best


def button_faults(shot, hex_colour, dpi, boxes):
    found = largest_patch(shot, colour(hex_colour))
    if found is None or found[1] < 100:
        return [f"button {hex_colour}: not on screen"]
    (left, top, right, bottom), count = found
    boxes.append(f"{hex_colour} {left} {top} {right - left + 1} {bottom - top + 1}")
    faults = []
    where = f"button {hex_colour} at {left},{top} {right - left + 1}x{bottom - top + 1}"
    if left == 0 or top == 0 or right == shot.width - 1 or bottom == shot.height - 1:
        faults.append(f"{where}: cut at the window's edge")
    if bottom - top + 1 < round(20 * dpi / 96):
        faults.append(f"{where}: squeezed to a strip")
    if count < 0.5 * (right - left + 1) * (bottom - top + 1):
        faults.append(f"{where}: not a filled box")
    edges = [(x, y) for x in range(left, right + 1) for y in (top, bottom)] + \
            [(x, y) for x in (left, right) for y in range(top, bottom + 1)]
    if any(shot.at(x, y) != colour(hex_colour) for x, y in edges):
        faults.append(f"{where}: its text crosses its edge")
    return faults


def run_length(shot, x, y, dx, dy, background, limit):
    """How many pixels from (x, y) on, stepping by (dx, dy), are not the background (up to limit)."""
    n = 0
    while 0 <= x < shot.width and 0 <= y < shot.height and shot.at(x, y) != background and n < limit:
        n, x, y = n + 1, x + dx, y + dy
    return n


def margin_faults(shot, background, margin, dpi):
    band = round(margin * dpi / 96)
    faults = []
    rows = list(range(band - 1)) + list(range(shot.height - band + 1, shot.height))
    columns = list(range(band - 1)) + list(range(shot.width - band + 1, shot.width))
    outside = [(x, y) for y in rows for x in range(shot.width)] + \
              [(x, y) for y in range(band - 1, shot.height - band + 1) for x in columns]
    stray = [(x, y) for x, y in outside if shot.at(x, y) != background]
    if stray:
        faults.append(f"{len(stray)} pixels in the window's margin, the first at {stray[0][0]},{stray[0][1]}: "
                      "something runs over the window's edge")
    # A border or a line at the content's edge runs long; a letter cut there does not.
    long_run = round(34 * dpi / 96)
    for x, inward in ((band, 1), (shot.width - 1 - band, -1)):
        for y in range(band, shot.height - band):
            if shot.at(x, y) == background:
                continue
            down = run_length(shot, x, y, 0, 1, background, long_run) + run_length(shot, x, y, 0, -1, background, long_run)
            across = run_length(shot, x, y, inward, 0, background, long_run)
            if down <= long_run and across < long_run:
                faults.append(f"text cut at the content's edge at {x},{y}")
                return faults
    return faults


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    find = commands.add_parser("find")
    find.add_argument("shot")
    find.add_argument("colour")
    whole = commands.add_parser("whole")
    whole.add_argument("shot")
    whole.add_argument("--dpi", type=int, required=True)
    whole.add_argument("--buttons", default="")
    whole.add_argument("--background")
    whole.add_argument("--margin", type=int, default=20)
    whole.add_argument("--boxes")
    arguments = parser.parse_args()
    shot = Shot(arguments.shot)
    if arguments.command == "find":
        found = largest_patch(shot, colour(arguments.colour))
        if found:
            (left, top, right, bottom), _ = found
            print(left, top, right - left + 1, bottom - top + 1)
        return 0
    faults, boxes = [], []
    for button in filter(None, arguments.buttons.split(",")):
        faults += button_faults(shot, button, arguments.dpi, boxes)
    if arguments.boxes:
        with open(arguments.boxes, "w") as out:
            out.write("".join(box + "\n" for box in boxes))
    if arguments.background:
        faults += margin_faults(shot, colour(arguments.background), arguments.margin, arguments.dpi)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
