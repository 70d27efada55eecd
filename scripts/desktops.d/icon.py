#!/usr/bin/python3
"""Finds the tray item's icon in a screenshot of the desktop (python3-pil).

The icon is the card in small: a square of the card's dark ground (#16182A) with the crew's
character in gold (#FFD54A), or, asking for attention, the dark character on a gold square. Either
way it is a patch of one of the two colours, about square, between 12 and 96 pixels a side, with
enough of the character inside it (of the other colour; in the gold square, of any other colour,
as some hosts recolour it). A panel that shows a label only, or nothing, has no such patch.

usage: icon.py FILE [--region WxH+X+Y]
Prints "WxH+X+Y KIND CX CY" (KIND attention or plain; CX CY its centre) for the patch nearest
the screen's top or bottom edge, within 64 pixels of it, and exits 0; exits 1 with a line on stderr when none is.
"""

import sys
from collections import deque

from PIL import Image

GOLD = (0xFF, 0xD5, 0x4A)
GROUND = (0x16, 0x18, 0x2A)
# Panels lie along the top or the bottom edge, within this many pixels of it.
EDGE = 64


def near(pixel, colour, limit):
    return sum((a - b) ** 2 for a, b in zip(pixel, colour)) <= limit * limit


def components(mask):
    """The 4-connected patches of a set of pixels, each as its bounding box (x, y, w, h)."""
    seen = set()
    for start in mask:
        if start in seen:
            continue
        seen.add(start)
        queue = deque([start])
        x0 = x1 = start[0]
        y0 = y1 = start[1]
        while queue:
            x, y = queue.popleft()
            x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in mask and n not in seen:
                    seen.add(n)
                    queue.append(n)
        yield x0, y0, x1 - x0 + 1, y1 - y0 + 1


def inside(mask, box):
    x, y, w, h = box
    return sum(1 for j in range(y, y + h) for i in range(x, x + w) if (i, j) in mask)


def icon(path, region):
    image = Image.open(path).convert("RGB")
    if region:
        size, _, at = region.partition("+")
        width, height = (int(v) for v in size.split("x"))
        left, top = (int(v) for v in at.split("+"))
    else:
        left, top, (width, height) = 0, 0, image.size
    pixels = image.load()
    gold, ground = set(), set()
    for y in range(top, top + height):
        for x in range(left, left + width):
            p = pixels[x, y][:3]
            if near(p, GOLD, 60):
                gold.add((x, y))
            elif near(p, GROUND, 10):
                # The ground itself, told apart from a dark panel around it (Budgie's #252A35).
                ground.add((x, y))
    found = []
    # The attention icon is a gold square with the dark character in it; the plain one a square of
    # the ground with the gold character in it.
    for kind, patch, other in (("attention", gold, None), ("plain", ground, gold)):
        for box in components(patch):
            x, y, w, h = box
            if not (12 <= w <= 96 and 12 <= h <= 96 and 0.7 <= w / h <= 1.4):
                continue
            area = w * h
            own = inside(patch, box)
            # The character in the gold square may be drawn in another colour than ours: UKUI's
            # theme lightens it. Anything in it that is not gold is the character.
            theirs = inside(other, box) if other is not None else area - own
            if own < 0.4 * area or theirs < 0.05 * area or (other is not None and own + theirs < 0.75 * area):
                continue
            edge = min(y, image.size[1] - (y + h))
            if edge > EDGE:
                continue
            found.append((edge, f"{w}x{h}+{x}+{y} {kind} {x + w // 2} {y + h // 2}"))
    if not found:
        return None
    return min(found)[1]


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    region = argv[argv.index("--region") + 1] if "--region" in argv else None
    answer = icon(argv[0], region)
    if answer is None:
        print(f"icon.py: no icon (gold and dark, square) in {argv[0]}", file=sys.stderr)
        return 1
    print(answer)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
