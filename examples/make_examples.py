#!/usr/bin/python3
"""Makes the example pair of examples/: before.pdf and after.pdf.

after.pdf is before.pdf with the picture on page 2 moved, one word (a
date) changed on page 3, and a fourth page added.  `make demo` compares the two.

Needs reportlab and PIL (Debian: apt-get install python3-reportlab); run
with /usr/bin/python3 examples/make_examples.py
"""

import os
import re

from PIL import Image
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfdoc
from reportlab.pdfgen import canvas

HERE = os.path.dirname(os.path.abspath(__file__))

# reportlab's image names contain a dot, which tessary's page reader ends a
# name at; plain names keep the picture visible to the comparison.
pdfdoc.xObjectName = lambda external: "Im" + re.sub(r"[^A-Za-z0-9]", "", external)[:12]
pdfdoc.formName = pdfdoc.xObjectName


def picture():
    img = Image.new("RGB", (24, 16))
    for x in range(24):
        for y in range(16):
            img.putpixel((x, y), (60, 100 + 5 * y, 140 + 4 * x))
    return ImageReader(img)


def paragraph(c, x, y, lines, font="Times-Roman", size=12, leading=16):
    c.setFont(font, size)
    for line in lines:
        c.drawString(x, y, line)
        y -= leading
    return y


def make(path, after):
    c = canvas.Canvas(path, invariant=1)
    c.setTitle("Garden club newsletter")

    c.setFont("Helvetica-Bold", 22)
    c.drawString(72, 740, "Garden club newsletter")
    c.setFont("Helvetica", 11)
    c.drawString(72, 720, "Spring issue")
    paragraph(c, 72, 680, [
        "The spring meeting takes place on the first Saturday of April.",
        "Members bring seedlings to swap; tea and cake are provided.",
        "The allotments behind the library are open every Tuesday morning.",
        "Please label every tray with the name of the plant.",
    ])
    c.showPage()

    c.setFont("Helvetica-Bold", 16)
    c.drawString(72, 740, "Photo of the month")
    x = 260 if after else 72
    c.drawImage(picture(), x, 540, 180, 120)
    paragraph(c, 72, 510, [
        "The herb bed in full bloom after the rain.",
    ], "Times-Italic", 11)
    c.showPage()

    c.setFont("Helvetica-Bold", 16)
    c.drawString(72, 740, "Dates")
    paragraph(c, 72, 710, [
        "April 6   spring meeting",
        "May %s    plant sale" % ("18" if after else "11"),
        "June 15   open gardens",
    ], "Courier", 11)
    c.showPage()

    if after:
        c.setFont("Helvetica-Bold", 16)
        c.drawString(72, 740, "New members")
        paragraph(c, 72, 710, [
            "Three new members joined this spring.",
            "Welcome to the club!",
        ])
        c.showPage()
    c.save()


if __name__ == "__main__":
    make(os.path.join(HERE, "before.pdf"), after=False)
    make(os.path.join(HERE, "after.pdf"), after=True)
