#!/usr/bin/python3
"""Checks tessary's reading of text against real producers' files.

tests/fixtures/producers holds one short three-page document as nine
producers wrote it (see make_producers.py there), with subset fonts whose
codes mean nothing without the font's own maps.  For every producer in the
manifest this program checks, with the tessary program:

  words    per page, the words pdftotext reads are found among the words
           `tessary inspect` reads (both normalised alike); at least 99% of
           them over the whole document, counted with multiplicity
  word     `tessary compare --json base word` reports text_changed on the
           page where one word was changed, and nothing on any other page
  mark     `tessary visual base word -o OUT` tints the new word's box red
           (pdftotext -bbox gives the box, pdftoppm renders both pages) and
           leaves the rest of the page alone
  insert   (LibreOffice) `tessary compare --json base insert` reports page 1
           and no other page: a sentence added there moves nothing else

Environment: TESSARY_CLI (the tessary program; default build/dev/cli/tessary
under the source tree), TESSARY_SOURCE_DIR (default: two levels above this
file).  Needs pdftotext and pdftoppm (poppler-utils); prints "skipped" and
exits 0 without them.  Exits 1 when any check fails, with a report per
producer and check; 2 when the fixtures cannot be read.

    tests/producers/check_producers.py [--producer NAME]... [--verbose]
"""

import argparse
import collections
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import program_check  # noqa: E402

WORDS_NEEDED = 0.99

# A pixel is tinted when its red excess (red above the larger of green and
# blue) in the report is this much above the same pixel's in the producer's
# own rendering.  A red fill of opacity a over any grey raises the excess by
# exactly 255*a whatever the grey, so text under the mark does not hide it;
# 40 counts any fill from about 16% opacity and stays clear of the few units
# that anti-aliasing and colour rounding move a pixel.
TINT_DELTA = 40

# Share of the new word's box that must be tinted.  pdftotext's box runs from
# the font's ascender to its descender while a mark may be drawn from the
# font size instead, so the two heights differ by a tenth to a quarter of
# the em; a mark that covers the word still covers well over 70% of the box,
# and one drawn beside the word or over a neighbouring line does not.
BOX_NEEDED = 0.70

# Share of the tint that must lie near the word: inside its box grown by
# NEAR_X points left and right (the mark's 2-point margin, its stroke and a
# point of rounding) and by NEAR_Y points plus half the box's height above
# and below (producers put the ascender and descender where they like, and a
# mark drawn from the font size sits a few points off pdftotext's box).  A
# mark that covers the word but runs on over its neighbour, or sits half a
# word to one side, leaves a quarter of its tint or more outside.
NEAR_NEEDED = 0.85
NEAR_X = 4.0
NEAR_Y = 4.0

# Share of the page that may be tinted: more than this is a mark over the
# page, not over one word.
PAGE_LIMIT = 0.20

LIGATURES = {
    "\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl",
    "\ufb05": "st", "\ufb06": "st",
}


def normalise(word):
    """A word as both readings are compared: NFC, ligatures written out as
    letters, leading and trailing punctuation stripped.  A dotless i under a
    combining accent is the i that TeX builds accents on (\\"\\i), so it is
    read as i.  Returns "" for a word of punctuation only."""
    w = "".join(LIGATURES.get(c, c) for c in word)
    w = re.sub("\u0131(?=[\u0300-\u036f])", "i", w)
    w = unicodedata.normalize("NFC", w)
    start, end = 0, len(w)
    while start < end and unicodedata.category(w[start]).startswith("P"):
        start += 1
    while end > start and unicodedata.category(w[end - 1]).startswith("P"):
        end -= 1
    return w[start:end]


def shown(words):
    """Words for a person to read: code points that print as nothing (or
    as anything the terminal likes) written as \\uXXXX."""
    out = []
    for w in sorted(words):
        out.append("".join(c if not unicodedata.category(c).startswith("C") else
                           "\\u%04x" % ord(c) for c in w))
    return " ".join(out) or "-"


def words_of(text):
    return [n for n in (normalise(w) for w in text.split()) if n]


class Trouble(Exception):
    """A tool failed in a way that makes a check impossible."""


VERBOSE = False


def run(cmd, ok=(0,)):
    """Runs a command; returns (exit status, stdout as bytes).  Raises
    Trouble when it cannot run or exits with a status not in `ok`."""
    if VERBOSE:
        print("    $ " + " ".join(cmd))
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=300)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise Trouble("%s: %s" % (" ".join(cmd), e))
    if p.returncode not in ok:
        raise Trouble("%s exited %d: %s" % (os.path.basename(cmd[0]) + " " + " ".join(cmd[1:]),
                                            p.returncode,
                                            p.stderr.decode("utf-8", "replace").strip()[:300]))
    return p.returncode, p.stdout


def pdftotext_page(path, page):
    return run(["pdftotext", "-enc", "UTF-8", "-f", str(page), "-l", str(page), path, "-"])[1] \
        .decode("utf-8", "replace")


def tessary_json(cli, args, ok):
    status, out = run([cli] + args, ok=ok)
    try:
        return status, json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise Trouble("tessary %s printed no JSON (%s): %r" % (" ".join(args), e, out[:200]))


# ---------------------------------------------------------------- checks

def check_words(cli, base, pages, verbose):
    """Returns (ok, message)."""
    _, doc = tessary_json(cli, ["inspect", base], ok=(0,))
    tess_pages = doc.get("pages", [])
    if len(tess_pages) != pages:
        return False, "tessary reads %d pages, the document has %d" % (len(tess_pages), pages)
    found = total = 0
    missing = []
    for p in range(1, pages + 1):
        want = collections.Counter(words_of(pdftotext_page(base, p)))
        words = tess_pages[p - 1].get("analysis", {}).get("words", [])
        got = collections.Counter(n for n in (normalise(w.get("text", "")) for w in words) if n)
        total += sum(want.values())
        found += sum(min(n, got[w]) for w, n in want.items())
        for w, n in want.items():
            missing += [(p, w)] * max(0, n - got[w])
        if verbose:
            extra = got - want
            print("    page %d: pdftotext %d words, tessary %d; missing %s; extra %s" % (
                p, sum(want.values()), sum(got.values()),
                shown((want - got).elements()), shown(extra.elements())))
    if total == 0:
        return False, "pdftotext reads no words"
    share = found / total
    msg = "%.1f%% (%d of %d words)" % (100 * share, found, total)
    if missing:
        msg += "; missing: " + ", ".join("%s (p%d)" % (shown([w]), p) for p, w in missing[:6])
        if len(missing) > 6:
            msg += ", ..."
    return share >= WORDS_NEEDED, msg


def records_by_page(report):
    out = collections.defaultdict(list)
    for d in report.get("differences", []):
        out[d.get("page")].append(d.get("type"))
    return out


def describe(records):
    return "; ".join("page %s: %s" % (p, ", ".join(t)) for p, t in sorted(records.items())) or "none"


def check_word_change(cli, base, word, page):
    _, report = tessary_json(cli, ["compare", "--json", base, word], ok=(0, 1))
    records = records_by_page(report)
    problems = []
    if "text_changed" not in records.get(page, []):
        problems.append("no text_changed on page %d" % page)
    others = sorted(p for p in records if p != page)
    if others:
        problems.append("records on page%s %s" % ("s" if len(others) > 1 else "",
                                                  ", ".join(str(p) for p in others)))
    return not problems, ("; ".join(problems) + " — " if problems else "") + "records: " + describe(records)


def check_insert(cli, base, insert, page):
    _, report = tessary_json(cli, ["compare", "--json", base, insert], ok=(0, 1))
    records = records_by_page(report)
    problems = []
    if not records.get(page):
        problems.append("nothing on page %d" % page)
    others = sorted(p for p in records if p != page)
    if others:
        problems.append("records on page%s %s" % ("s" if len(others) > 1 else "",
                                                  ", ".join(str(p) for p in others)))
    return not problems, ("; ".join(problems) + " — " if problems else "") + "records: " + describe(records)


def word_boxes(path, page, word):
    """The boxes (xMin, yMin, xMax, yMax; points from the top left) of the
    words on a page that pdftotext reads as `word`."""
    out = run(["pdftotext", "-bbox", "-enc", "UTF-8", "-f", str(page), "-l", str(page),
               path, "-"])[1].decode("utf-8", "replace")
    boxes = []
    for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                         r'yMax="([-\d.]+)">([^<]*)</word>', out):
        text = m.group(5).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">") \
            .replace("&quot;", '"').replace("&apos;", "'")
        if normalise(text) == word:
            boxes.append(tuple(float(m.group(i)) for i in range(1, 5)))
    return boxes


def read_ppm(path):
    """(width, height, RGB bytes) of a binary PPM of 8-bit samples."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while pos < len(data) and data[pos:pos + 1] not in (b"\n", b"\r"):
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1  # the one white-space byte before the samples
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Trouble("%s: not an 8-bit PPM" % path)
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + 3 * w * h]
    if len(pixels) != 3 * w * h:
        raise Trouble("%s: PPM cut short" % path)
    return w, h, pixels


def render(path, page, work, name):
    root = os.path.join(work, name)
    run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), "-singlefile", path, root])
    return read_ppm(root + ".ppm")


def check_mark(cli, base, word, page, new_word, work):
    out = os.path.join(work, "visual.pdf")
    run([cli, "visual", base, word, "-o", out], ok=(0, 1))
    boxes = word_boxes(word, page, new_word)
    if len(boxes) != 1:
        raise Trouble("pdftotext finds %s \"%s\" on page %d of %s" % (
            len(boxes), new_word, page, os.path.basename(word)))
    x0, y0, x1, y1 = boxes[0]
    w, h, marked = render(out, page, work, "marked")
    w2, h2, plain = render(word, page, work, "plain")
    if (w, h) != (w2, h2):
        return False, "the report's page %d is %dx%d pixels, the file's %dx%d" % (page, w, h, w2, h2)
    # A pixel belongs to the box when its centre lies inside.
    cols = range(max(0, math.ceil(x0 - 0.5)), min(w, math.floor(x1 - 0.5) + 1))
    rows = range(max(0, math.ceil(y0 - 0.5)), min(h, math.floor(y1 - 0.5) + 1))
    in_box = len(cols) * len(rows)
    if in_box == 0:
        raise Trouble("the box of \"%s\" is empty: %s" % (new_word, boxes[0]))

    grow_y = NEAR_Y + (y1 - y0) / 2
    near_x0, near_x1 = x0 - NEAR_X, x1 + NEAR_X
    near_y0, near_y1 = y0 - grow_y, y1 + grow_y

    box_tinted = page_tinted = near_tinted = 0
    for y in range(h):
        row = 3 * y * w
        for x in range(w):
            i = row + 3 * x
            if (marked[i] - max(marked[i + 1], marked[i + 2])) - \
                    (plain[i] - max(plain[i + 1], plain[i + 2])) < TINT_DELTA:
                continue
            page_tinted += 1
            if x in cols and y in rows:
                box_tinted += 1
            if near_x0 <= x + 0.5 <= near_x1 and near_y0 <= y + 0.5 <= near_y1:
                near_tinted += 1
    box_share = box_tinted / in_box
    near_share = near_tinted / page_tinted if page_tinted else 0.0
    page_share = page_tinted / (w * h)
    problems = []
    if box_share < BOX_NEEDED:
        problems.append("the word's box is %.0f%% tinted (needs %.0f%%)" % (100 * box_share, 100 * BOX_NEEDED))
    if page_tinted and near_share < NEAR_NEEDED:
        problems.append("only %.0f%% of the tint lies near the word (needs %.0f%%)" % (
            100 * near_share, 100 * NEAR_NEEDED))
    if page_share >= PAGE_LIMIT:
        problems.append("%.1f%% of the page is tinted (must stay under %.0f%%)" % (
            100 * page_share, 100 * PAGE_LIMIT))
    msg = "box of \"%s\" [%.0f %.0f %.0f %.0f]: %.0f%% tinted; %.0f%% of the tint near it; page %.2f%% tinted" % (
        new_word, x0, y0, x1, y1, 100 * box_share, 100 * near_share, 100 * page_share)
    return not problems, ("; ".join(problems) + " — " if problems else "") + msg


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--producer", action="append", default=[],
                    help="check only this producer (may be repeated)")
    ap.add_argument("--verbose", action="store_true",
                    help="print every command run and, per page, the words tessary misses and adds")
    args = ap.parse_args()
    global VERBOSE
    VERBOSE = args.verbose

    for tool in ("pdftotext", "pdftoppm"):
        if shutil.which(tool) is None:
            print("skipped: %s not installed" % tool)
            return 0

    _, cli, fixtures = program_check.locate("producers")
    if not os.access(cli, os.X_OK):
        print("no tessary program at %s (set TESSARY_CLI)" % cli)
        return 2
    manifest = program_check.read_manifest(fixtures)
    if manifest is None:
        return 2

    producers = manifest.get("producers", [])
    names = [p["name"] for p in producers]
    unknown = [n for n in args.producer if n not in names]
    if unknown:
        print("unknown producer %s (the manifest has: %s)" % (", ".join(unknown), ", ".join(names)))
        return 2
    if args.producer:
        producers = [p for p in producers if p["name"] in args.producer]

    pages = int(manifest.get("pages", 3))
    passed = failed = 0
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessary-producers-") as work:
        for p in producers:
            name = p["name"]
            files = {k: os.path.join(fixtures, v) for k, v in p["files"].items()}
            print("%s (%s)" % (name, p.get("version", "?")))
            checks = [
                ("words", lambda: check_words(cli, files["base"], pages, args.verbose)),
                ("word", lambda: check_word_change(cli, files["base"], files["word"], p["changed_page"])),
                ("mark", lambda: check_mark(cli, files["base"], files["word"], p["changed_page"],
                                            normalise(p["new_word"]), work)),
            ]
            if "insert" in files:
                checks.append(("insert", lambda: check_insert(cli, files["base"], files["insert"],
                                                              p.get("insert_page", 1))))
            for check, fn in checks:
                try:
                    ok, msg = fn()
                except Trouble as e:
                    ok, msg = False, "trouble: %s" % e
                print("  %-6s %s  %s" % (check, "ok  " if ok else "FAIL", msg))
                if ok:
                    passed += 1
                else:
                    failed += 1
                    failures.append("%s/%s" % (name, check))
    print()
    if failures:
        print("failed: " + " ".join(failures))
    print("producers: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
