#!/usr/bin/python3
"""Writes the inputs of the benchmark.

report.pdf is a 1,000-page text report in Helvetica, every page's content
one Flate-compressed stream of 45 lines of ten words (about 1.6 MB of file,
3 MB of decoded content); report-word.pdf is the same file with one word of
page 500 replaced, report-removed.pdf the same file without page 500, and
report2000.pdf a 2,000-page version.  images.pdf has 200 pages, each with a
heading and 20 small Flate-compressed images of its own, with the same two
variants (page 100).  threads-1.pdf ... threads-8.pdf are eight more
1,000-page reports, each with words of its own, and threads-K-word.pdf each
with one word of page 100 K replaced: eight different pairs of equal work,
which the threads row compares at once and in turn.  reflow-1000.pdf and
reflow-10000.pdf are reports of running text (45 lines of ten words a page,
the words one sequence over the pages), and reflow-N-insert.pdf each the
same text with a sentence of 13 words inserted into page 1's third line,
so that every later line and page break moves.  batch/A and batch/B
hold 1,000 small pairs for the batch rows, under ten subfolders: 10-page
reports, most identical, every fourth with one word changed, every
twentieth damaged in A, and every fiftieth only in A or only in B.  The
words and pixels come from seeded generators, so every run writes the same
bytes.

Usage: make_inputs.py OUTPUT_DIR
"""
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from pdf_writer import classic_pdf  # noqa: E402

SYLLABLES = ("ka ri to me su na lo vi de pa tu ro mi sa ne ko la ve di po "
             "an er in or us al en it ba co").split()
LINES_PER_PAGE = 45
WORDS_PER_LINE = 10
CHANGED_PAGE = 500  # 1-based, in the report
IMAGE_PAGES = 200
IMAGES_PER_PAGE = 20
CHANGED_IMAGE_PAGE = 100  # 1-based, in the image document
REPLACEMENT = "CHANGED"
THREAD_PAIRS = 8
BATCH_PAIRS = 1000
BATCH_PAGES = 10
REFLOW_PAGES = (1000, 10000)
REFLOW_SENTENCE = "the clause added here moves every later line and page break by thirteen words".split()


def vocabulary(rng, count=250):
    words = set()
    while len(words) < count:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))))
    return sorted(words)


def page_lines(rng, words):
    return [[rng.choice(words) for _ in range(WORDS_PER_LINE)] for _ in range(LINES_PER_PAGE)]


def text_content(lines):
    out = ["BT", "/F1 11 Tf", "14 TL", "72 740 Td"]
    for line in lines:
        out.append("(%s) Tj T*" % " ".join(line))
    out.append("ET")
    return "\n".join(out).encode("ascii")


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def write_pdf(path, objects, page_nums):
    """A classic PDF: catalog 1, page tree 2, font 3, then the given objects."""
    objects = dict(objects)
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % n for n in page_nums) +
                  b"] /Count %d >>" % len(page_nums))
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    with open(path, "wb") as f:
        f.write(classic_pdf(objects)[0])


def report(path, pages, skip=None):
    objects, kids = {}, []
    for i, lines in enumerate(pages):
        page_num, content_num = 4 + 2 * i, 5 + 2 * i
        if i == skip:
            continue
        kids.append(page_num)
        objects[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content_num)
        objects[content_num] = stream(b"/Filter /FlateDecode", zlib.compress(text_content(lines), 6))
    write_pdf(path, objects, kids)


def image_pixels(rng):
    """16 x 16 grey: a gradient with noise, so every image is its own."""
    base = rng.randrange(256)
    return bytes((base + 3 * x + 5 * y + rng.randrange(24)) & 0xFF for y in range(16) for x in range(16))


def image_document(path, pages, skip=None):
    """pages: (heading words, pixel blocks) per page."""
    objects, kids = {}, []
    per_page = 2 + IMAGES_PER_PAGE
    for i, (heading, pixels) in enumerate(pages):
        base = 4 + per_page * i
        if i == skip:
            continue
        page_num, content_num = base, base + 1
        kids.append(page_num)
        names = []
        draw = ["BT /F1 14 Tf 72 750 Td (%s) Tj ET" % " ".join(heading)]
        for k, block in enumerate(pixels):
            num = base + 2 + k
            names.append(b"/Im%d %d 0 R" % (k, num))
            objects[num] = stream(b"/Type /XObject /Subtype /Image /Width 16 /Height 16 "
                                  b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                  zlib.compress(block, 6))
            x, y = 72 + (k % 4) * 120, 620 - (k // 4) * 120
            draw.append("q 96 0 0 96 %d %d cm /Im%d Do Q" % (x, y, k))
        objects[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 3 0 R >> /XObject << " + b" ".join(names) +
                             b" >> >> /Contents %d 0 R >>" % content_num)
        objects[content_num] = stream(b"/Filter /FlateDecode", zlib.compress("\n".join(draw).encode("ascii"), 6))
    write_pdf(path, objects, kids)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(20261222)
    words = vocabulary(rng)

    pages = [page_lines(rng, words) for _ in range(2000)]
    report(os.path.join(out_dir, "report2000.pdf"), pages)
    pages = pages[:1000]
    report(os.path.join(out_dir, "report.pdf"), pages)
    report(os.path.join(out_dir, "report-removed.pdf"), pages, skip=CHANGED_PAGE - 1)
    pages[CHANGED_PAGE - 1][LINES_PER_PAGE // 2][3] = REPLACEMENT
    report(os.path.join(out_dir, "report-word.pdf"), pages)

    image_pages = [([rng.choice(words) for _ in range(6)], [image_pixels(rng) for _ in range(IMAGES_PER_PAGE)])
                   for _ in range(IMAGE_PAGES)]
    image_document(os.path.join(out_dir, "images.pdf"), image_pages)
    image_document(os.path.join(out_dir, "images-removed.pdf"), image_pages, skip=CHANGED_IMAGE_PAGE - 1)
    image_pages[CHANGED_IMAGE_PAGE - 1][0][2] = REPLACEMENT
    image_document(os.path.join(out_dir, "images-word.pdf"), image_pages)

    # A generator of its own for each pair, so the files above keep their
    # bytes.
    for k in range(1, THREAD_PAIRS + 1):
        pair_rng = random.Random(20261222 + k)
        pair_words = vocabulary(pair_rng)
        pages = [page_lines(pair_rng, pair_words) for _ in range(1000)]
        report(os.path.join(out_dir, "threads-%d.pdf" % k), pages)
        pages[100 * k - 1][LINES_PER_PAGE // 2][3] = REPLACEMENT
        report(os.path.join(out_dir, "threads-%d-word.pdf" % k), pages)

    for count in REFLOW_PAGES:
        reflow_pair(out_dir, count)

    batch_folders(os.path.join(out_dir, "batch"))


def reflow_pair(out_dir, count):
    """A report of running text and its copy with a sentence inserted near
    the start, a generator of its own: each later page of the copy holds the
    last words of the page before and gives its own last ones to the next.
    The last page is five lines short, so the copy ends on it too."""
    rng = random.Random(20261226 + count)
    words = vocabulary(rng)
    per_page = LINES_PER_PAGE * WORDS_PER_LINE
    text = [rng.choice(words) for _ in range(count * per_page - 5 * WORDS_PER_LINE)]
    at = 2 * WORDS_PER_LINE + 4
    inserted = text[:at] + REFLOW_SENTENCE + text[at:]
    for name, flow in (("reflow-%d.pdf" % count, text), ("reflow-%d-insert.pdf" % count, inserted)):
        lines = [flow[i:i + WORDS_PER_LINE] for i in range(0, len(flow), WORDS_PER_LINE)]
        pages = [lines[i:i + LINES_PER_PAGE] for i in range(0, len(lines), LINES_PER_PAGE)]
        assert len(pages) == count
        report(os.path.join(out_dir, name), pages)


def batch_folders(top):
    """The 1,000 pairs of the batch rows, a generator of their own."""
    rng = random.Random(20261225)
    words = vocabulary(rng)
    for k in range(BATCH_PAIRS):
        rel = os.path.join("g%d" % (k % 10), "p%04d.pdf" % k)
        for side in ("A", "B"):
            os.makedirs(os.path.dirname(os.path.join(top, side, rel)), exist_ok=True)
        a, b = os.path.join(top, "A", rel), os.path.join(top, "B", rel)
        pages = [page_lines(rng, words) for _ in range(BATCH_PAGES)]
        if k % 50 == 7:
            report(a, pages)  # only in A
            continue
        if k % 50 == 17:
            report(b, pages)  # only in B
            continue
        if k % 20 == 3:
            with open(a, "wb") as f:
                f.write(b"%PDF-1.4\n" + bytes(rng.randrange(256) for _ in range(2000)))
        else:
            report(a, pages)
        if k % 4 == 1:
            pages[1][LINES_PER_PAGE // 2][3] = REPLACEMENT
        report(b, pages)


if __name__ == "__main__":
    main()
