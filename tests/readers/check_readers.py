#!/usr/bin/python3
"""Checks that tessary's full reading reports on real producers' files what a
reader of the two versions sees, and nothing else.

tests/fixtures/readers holds one document of about five pages as five
producers print it, and edits of it (see make_readers.py there).  For every
producer in the manifest, `tessary compare --json base EDIT` must report:

  self    base against itself: identical
  insert  the added sentence as one change of one text record on page 1
          (nothing removed), and no record on any other page; the pages
          whose words pdftotext reads differently only because the text
          moved over the page breaks are in the report's "reflowed" lists
  delete  the same for the sentence taken out
  move    one text_moved record with the paragraph's words, from page 1 to
          the page of B where pdftotext finds it, and no text record
  style   one style_changed record on page 1 whose entries are the three
          words, each naming only what changed: the font to a bold one, the
          colour #000000 to #d00000, the size 12 to 14
  table   one text record on page 1 whose one change is the cell's old and
          new number
  pages   page 2 moved to the end: one page_moved record, nothing else,
          and no page reflowed
  swap    pages 2 and 3 swapped: the same

Every box the records give (added and removed words, moved lines, styled
words) is checked against the box pdftotext -bbox gives the same words:
the left and right edges within EDGE points, the vertical centres within
CENTRE points.

A case the manifest lists under a producer's "expected_failures" (with the
reason) is reported as an expected failure and does not fail the run; such
a case that passes fails the run, so the list is kept true.

Environment: TESSARY_CLI, TESSARY_SOURCE_DIR as for the producers' check.
Needs pdftotext (poppler-utils); prints "skipped: pdftotext not installed"
and exits 0 without it.  Exits 1 when a check fails.

    tests/readers/check_readers.py [--producer NAME]... [--verbose]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import program_check  # noqa: E402

EDGE = 3.0
CENTRE = 3.0


class Failed(Exception):
    pass


def letters(text):
    """A text as the checks compare it: NFKC, lower case, letters and digits
    only, so that hyphens at line ends, spaces and punctuation do not count."""
    text = unicodedata.normalize("NFKC", text).lower()
    return "".join(c for c in text if c.isalnum())


class Pdf:
    """The words pdftotext reads in a file: per page, (text, [x, y, w, h])
    in page space (y upwards), in reading order."""

    def __init__(self, path):
        out = subprocess.run(["pdftotext", "-bbox", "-enc", "UTF-8", path, "-"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, check=True).stdout
        text = out.decode("utf-8")
        text = re.sub(r"<!DOCTYPE[^>]*>", "", text)
        text = re.sub(r'xmlns="[^"]*"', "", text)
        root = ET.fromstring(text)
        self.pages = []
        for page in root.iter("page"):
            height = float(page.get("height"))
            words = []
            for w in page.iter("word"):
                x0, y0 = float(w.get("xMin")), float(w.get("yMin"))
                x1, y1 = float(w.get("xMax")), float(w.get("yMax"))
                words.append((w.text or "", [x0, height - y1, x1 - x0, y1 - y0]))
            self.pages.append(words)

    def texts(self, page):
        return [letters(t) for t, _ in self.pages[page - 1]]

    def runs(self, page, text):
        """The boxes of the runs of words on a page that read as a text, each
        run's boxes united."""
        want = letters(text)
        words = self.pages[page - 1]
        found = []
        for i in range(len(words)):
            acc = ""
            for j in range(i, len(words)):
                acc += letters(words[j][0])
                if not want.startswith(acc):
                    break
                if acc == want:
                    found.append(union([b for _, b in words[i:j + 1]]))
                    break
        return found

    def page_of(self, text):
        for n in range(1, len(self.pages) + 1):
            if letters(text) in "".join(self.texts(n)):
                return n
        return 0


def union(boxes):
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    x1 = max(b[0] + b[2] for b in boxes)
    y1 = max(b[1] + b[3] for b in boxes)
    return [x0, y0, x1 - x0, y1 - y0]


def close(a, b):
    return (abs(a[0] - b[0]) <= EDGE and abs(a[0] + a[2] - b[0] - b[2]) <= EDGE
            and abs(a[1] + a[3] / 2 - b[1] - b[3] / 2) <= CENTRE)


def check_box(pdf, page, text, box, what):
    """A box the report gives a text on a page matches one of pdftotext's
    runs of the same words."""
    runs = pdf.runs(page, text)
    if not runs:
        raise Failed("%s: pdftotext does not read %r on page %d" % (what, text, page))
    if not any(close(box, r) for r in runs):
        raise Failed("%s: box %s of %r is not pdftotext's %s" % (
            what, [round(v, 1) for v in box], text, [[round(v, 1) for v in r] for r in runs]))


def check_lines(pdf, page, text, lines, what):
    """Line boxes of a text: each line matches a run of pdftotext's words on
    the page, and the lines' words are the text's, all of them."""
    words = [(t, b) for t, b in pdf.pages[page - 1]]
    covered = ""
    for line in lines:
        inside = [t for t, b in words
                  if b[0] + b[2] / 2 >= line[0] and b[0] + b[2] / 2 <= line[0] + line[2]
                  and abs(b[1] + b[3] / 2 - line[1] - line[3] / 2) <= CENTRE]
        if not inside:
            raise Failed("%s: no word of pdftotext's lies in the line box %s on page %d" % (
                what, line, page))
        check_box(pdf, page, " ".join(inside), line, what)
        covered += letters(" ".join(inside))
    if sorted(covered) != sorted(letters(text)) or len(covered) != len(letters(text)):
        raise Failed("%s: the line boxes hold other words than the moved text" % what)


def compare(cli, a, b):
    p = subprocess.run([cli, "compare", "--json", a, b], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    if p.returncode not in (0, 1):
        raise Failed("compare exited %d: %s" % (p.returncode, p.stderr.decode()))
    return p.returncode, json.loads(p.stdout)


def records(report, kind=None):
    return [d for d in report["differences"] if kind is None or d["type"] == kind]


def only(report, kind, what):
    got = records(report)
    if len(got) != 1 or got[0]["type"] != kind:
        raise Failed("%s: %s records, not one %s: %s" % (
            what, len(got), kind, ", ".join("%s on page %s" % (d["type"], d.get("page"))
                                            for d in got)))
    return got[0]


def check_reflowed(report, pa, pb, changed, what):
    """The pages whose words pdftotext reads differently at the same page
    number only because text moved over a page break are in the reflowed
    lists; pages with the same words are not.  A page that also carries a
    listed change may be in them or not."""
    for side, mine, other in [("a", pa, pb), ("b", pb, pa)]:
        differ = {n for n in range(1, len(mine.pages) + 1)
                  if n > len(other.pages) or mine.texts(n) != other.texts(n)}
        got = set(report["reflowed"][side])
        must = differ - changed - {1}
        if not must <= got or not got <= differ:
            raise Failed("%s: reflowed %s is %s; pages %s read differently, %s must be in it" % (
                what, side, sorted(got), sorted(differ), sorted(must)))


def check_sentence(report, pa, pb, text, added, what):
    rec = only(report, "text_changed", what)
    if (rec["page_a"], rec["page_b"]) != (1, 1):
        raise Failed("%s: the text record is on pages %s/%s, not 1/1" % (
            what, rec["page_a"], rec["page_b"]))
    if len(rec["changes"]) != 1:
        raise Failed("%s: %d changes, not one: %s" % (what, len(rec["changes"]), rec["changes"]))
    change = rec["changes"][0]
    new, old = (change["added"], change["removed"]) if added else (change["removed"], change["added"])
    if letters(new) != letters(text) or old:
        raise Failed("%s: the change is %r → %r" % (what, change["removed"], change["added"]))
    words, other, pdf = (rec["added"], rec["removed"], pb) if added else (rec["removed"], rec["added"], pa)
    if other or letters(" ".join(w["text"] for w in words)) != letters(text):
        raise Failed("%s: the record's words are not the sentence's" % what)
    for w in words:
        check_box(pdf, 1, w["text"], w["box"], what)
    check_reflowed(report, pa, pb, {1}, what)


def run_case(case, cli, fixtures, entry, manifest, pdfs):
    files = entry["files"]
    base = os.path.join(fixtures, files["base"])
    path = os.path.join(fixtures, files.get(case, files["base"]))
    pa = pdfs(base)
    pb = pdfs(path)
    status, report = compare(cli, base, path)
    if case == "self":
        if status != 0 or records(report):
            raise Failed("self: not identical")
        return
    if status != 1:
        raise Failed("%s: exit %d, not 1" % (case, status))
    if case == "insert":
        check_sentence(report, pa, pb, manifest["inserted_sentence"], True, case)
    elif case == "delete":
        check_sentence(report, pa, pb, manifest["deleted_sentence"], False, case)
    elif case == "move":
        rec = only(report, "text_moved", case)
        text = entry["moved_paragraph"]
        arrives = pb.page_of(text)
        if letters(rec["text"]) != letters(text):
            raise Failed("move: the moved text is %r" % rec["text"][:80])
        if (rec["page_a"], rec["page_b"]) != (1, arrives):
            raise Failed("move: from page %s to %s, not from 1 to %d" % (
                rec["page_a"], rec["page_b"], arrives))
        check_lines(pa, 1, text, rec["box_a"], "move (A)")
        check_lines(pb, arrives, text, rec["box_b"], "move (B)")
        check_reflowed(report, pa, pb, {arrives}, case)
    elif case == "style":
        # The style record is checked first, so that a stray record besides
        # it does not hide what the style record says.
        rec = only({"differences": records(report, "style_changed")}, "style_changed", case)
        if (rec["page_a"], rec["page_b"]) != (1, 1):
            raise Failed("style: on pages %s/%s, not 1/1" % (rec["page_a"], rec["page_b"]))
        want = manifest["styles"]
        got = {letters(w["text"]): w for w in rec["words"]}
        if len(rec["words"]) != 3 or set(got) != {letters(w) for w in want.values()}:
            raise Failed("style: the entries are %s, not %s" % (
                [w["text"] for w in rec["words"]], sorted(want.values())))
        bold = got[letters(want["bold"])]
        if set(bold["from"]) != {"font"} or set(bold["to"]) != {"font"} or \
                "bold" not in bold["to"]["font"].lower() or "bold" in bold["from"]["font"].lower():
            raise Failed("style: %s goes %s → %s" % (want["bold"], bold["from"], bold["to"]))
        colour = got[letters(want["colour"])]
        if (colour["from"], colour["to"]) != ({"colour": "#000000"}, {"colour": "#d00000"}):
            raise Failed("style: %s goes %s → %s" % (want["colour"], colour["from"], colour["to"]))
        size = got[letters(want["size"])]
        if set(size["from"]) != {"size"} or set(size["to"]) != {"size"} or \
                abs(size["from"]["size"] - 12) > 0.1 or abs(size["to"]["size"] - 14) > 0.1:
            raise Failed("style: %s goes %s → %s" % (want["size"], size["from"], size["to"]))
        for w in rec["words"]:
            check_box(pa, 1, w["text"], w["box_a"], "style (A)")
            check_box(pb, 1, w["text"], w["box_b"], "style (B)")
        check_reflowed(report, pa, pb, {1}, case)
        only(report, "style_changed", case)
    elif case == "table":
        rec = only(report, "text_changed", case)
        cell = manifest["cell"]
        if len(rec["changes"]) != 1 or (rec["changes"][0]["removed"], rec["changes"][0]["added"]) \
                != (cell["old"], cell["new"]):
            raise Failed("table: the changes are %s" % rec["changes"])
        page = pa.page_of("Parks")
        if (rec["page_a"], rec["page_b"]) != (page, page):
            raise Failed("table: on pages %s/%s, not %d" % (rec["page_a"], rec["page_b"], page))
        check_box(pa, page, cell["old"], rec["removed"][0]["box"], "table (A)")
        check_box(pb, page, cell["new"], rec["added"][0]["box"], "table (B)")
        check_reflowed(report, pa, pb, {page}, case)
    elif case in ("pages", "swap"):
        rec = only(report, "page_moved", case)
        n = len(pa.pages)
        want = [(2, n)] if case == "pages" else [(3, 2), (2, 3)]
        if (rec["page_a"], rec["page_b"]) not in want or rec["page"] != rec["page_b"]:
            raise Failed("%s: page %s of A moved to %s, not %s" % (
                case, rec["page_a"], rec["page_b"], " or ".join("%d to %d" % w for w in want)))
        # Every page stands whole in the other file: none is reflowed.
        if report["reflowed"]["a"] or report["reflowed"]["b"]:
            raise Failed("%s: reflowed pages %s" % (case, report["reflowed"]))


CASES = ["self", "insert", "delete", "move", "style", "table", "pages", "swap"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--producer", action="append", default=[])
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    _, cli, fixtures = program_check.locate("readers")
    if shutil.which("pdftotext") is None:
        print("skipped: pdftotext not installed")
        return 0
    manifest = program_check.read_manifest(fixtures)
    if manifest is None:
        return 2
    cache = {}

    def pdfs(path):
        if path not in cache:
            cache[path] = Pdf(path)
        return cache[path]

    failed = 0
    for entry in manifest["producers"]:
        if args.producer and entry["name"] not in args.producer:
            continue
        expected = entry.get("expected_failures", {})
        for case in CASES:
            try:
                try:
                    run_case(case, cli, fixtures, entry, manifest, pdfs)
                except (KeyError, IndexError, TypeError) as e:
                    raise Failed("%s: the report has no %s where the check looks" % (case, e))
                if case in expected:
                    print("%s %s: passes, but the manifest expects it to fail (%s)" % (
                        entry["name"], case, expected[case]))
                    failed += 1
                elif args.verbose:
                    print("%s %s: ok" % (entry["name"], case))
            except Failed as e:
                if case in expected:
                    print("%s %s: expected failure (%s): %s" % (entry["name"], case,
                                                               expected[case], e))
                else:
                    print("%s %s: FAILED: %s" % (entry["name"], case, e))
                    failed += 1
    print("%s" % ("all cases as expected" if not failed else "%d cases failed" % failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
