#!/usr/bin/env python3
"""Makes a Windows icon file from an SVG: one PNG image per size (rendered by
rsvg-convert), packed into the ICO container, which Windows Vista and later
read with PNG-compressed images.

Usage: ico.py LOGO.svg ZIEL.ico"""
import struct
import subprocess
import sys

GROESSEN = (16, 32, 48, 64, 256)


def main():
    quelle, ziel = sys.argv[1], sys.argv[2]
    bilder = [subprocess.run(["rsvg-convert", "-w", str(g), "-h", str(g), quelle],
                             check=True, stdout=subprocess.PIPE).stdout for g in GROESSEN]
    kopf = struct.pack("<HHH", 0, 1, len(bilder))
    eintraege = b""
    versatz = 6 + 16 * len(bilder)
    for g, png in zip(GROESSEN, bilder):
        # Width and height 0 stand for 256.
        eintraege += struct.pack("<BBBBHHII", g % 256, g % 256, 0, 0, 1, 32, len(png), versatz)
        versatz += len(png)
    with open(ziel, "wb") as f:
        f.write(kopf + eintraege + b"".join(bilder))


if __name__ == "__main__":
    main()
