#!/usr/bin/python3
"""The peer of the PDF benchmark: ReportLab drawing the pages that
bench/pdf_pages wrote as JSON, as the platform's PDF writer draws them: the
same texts at the same places (the top of the text at the item's y, the
baseline the face's ascent below), the faces fontconfig picks for each font
embedded as subsets, clipped to their boxes, with underline and strikeout.

    reportlab_pages.py PAGES.json OUT.pdf

Prints "pages=N seconds=S" for the drawing and writing alone (reading the
JSON is not counted; finding and loading the faces is).
"""
import json
import subprocess
import sys
import time

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

POINTS_PER_UNIT = 72.0 / 1000.0
UNDERLINE_OFFSET, UNDERLINE_THICKNESS = 0.106, 0.073
STRIKEOUT_OFFSET, STRIKEOUT_THICKNESS = -0.259, 0.050


class Faces:
    """One registered TrueType face per face name, weight and slant."""

    def __init__(self):
        self.names = {}

    def get(self, item):
        key = (item["face"], item["weight"], item["italic"])
        name = self.names.get(key)
        if name is None:
            pattern = "%s:weight=%d:slant=%d" % (
                item["face"], fc_weight(item["weight"]), 100 if item["italic"] else 0)
            path = subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True,
                                  capture_output=True, text=True).stdout
            name = "F%d" % len(self.names)
            pdfmetrics.registerFont(TTFont(name, path))
            self.names[key] = name
        return name


def fc_weight(weight):
    """fontconfig's weight for an OpenType weight (FcWeightFromOpenType)."""
    table = [(100, 0), (200, 40), (300, 50), (350, 55), (380, 75), (400, 80),
             (500, 100), (600, 180), (700, 200), (800, 205), (900, 210)]
    for open_type, fc in table:
        if weight <= open_type:
            return fc
    return 215


def draw(pages, out):
    faces = Faces()
    first = pages[0]
    c = canvas.Canvas(out, pagesize=(first["width"] * POINTS_PER_UNIT,
                                     first["height"] * POINTS_PER_UNIT),
                      pageCompression=1)
    for page in pages:
        height = page["height"] * POINTS_PER_UNIT
        c.setPageSize((page["width"] * POINTS_PER_UNIT, height))
        for item in page["items"]:
            text = item["text"].replace("\0", "")
            if not text or item["size"] <= 0:
                continue
            name = faces.get(item)
            size = item["size"]  # points: the em of the face
            c.saveState()
            if item["clip"]:
                p = c.beginPath()
                p.rect(item["x"] * POINTS_PER_UNIT, height - (item["y"] + item["h"]) * POINTS_PER_UNIT,
                       item["w"] * POINTS_PER_UNIT, item["h"] * POINTS_PER_UNIT)
                c.clipPath(p, stroke=0, fill=0)
            color = item["color"]
            c.setFillColorRGB((color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                              ((color >> 16) & 0xFF) / 255.0)
            width = pdfmetrics.stringWidth(text, name, size)
            x = item["x"] * POINTS_PER_UNIT
            if item["align"] == "right":
                x += item["w"] * POINTS_PER_UNIT - width
            elif item["align"] == "center":
                x += (item["w"] * POINTS_PER_UNIT - width) / 2
            ascent = pdfmetrics.getAscent(name, size)
            baseline = height - item["y"] * POINTS_PER_UNIT - ascent
            c.setFont(name, size)
            c.drawString(x, baseline, text)
            if item["underline"]:
                c.rect(x, baseline - UNDERLINE_OFFSET * size - UNDERLINE_THICKNESS * size / 2,
                       width, UNDERLINE_THICKNESS * size, stroke=0, fill=1)
            if item["strikeout"]:
                c.rect(x, baseline - STRIKEOUT_OFFSET * size - STRIKEOUT_THICKNESS * size / 2,
                       width, STRIKEOUT_THICKNESS * size, stroke=0, fill=1)
            c.restoreState()
        c.showPage()
    c.save()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: reportlab_pages.py PAGES.json OUT.pdf")
    with open(sys.argv[1], encoding="utf-8") as f:
        pages = json.load(f)
    start = time.perf_counter()
    draw(pages, sys.argv[2])
    print("pages=%d seconds=%.6f" % (len(pages), time.perf_counter() - start))


if __name__ == "__main__":
    main()
