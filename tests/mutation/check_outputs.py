"""Strict checks of the text outputs the mutation test collected.

Usage: check_outputs.py DIR [--qpdf]

Every *.json file in DIR must be valid UTF-8 and parse with the json module
without NaN or Infinity; a *.report.json file must hold a comparison report
({"identical":bool,"pages_compared":int,"differences":[{"page":int,
"type":str[,"diff":str]}...]}), a *.inspect.json file one JSON object.
Every *.err file (an error text) must be valid UTF-8 with no control bytes.
With --qpdf every *.pdf file (a visual report) must pass "qpdf --check"
with exit status 0 or 3 (warnings only).  A visual report copies page
content, resource dictionaries and resource objects byte for byte from the
source, so a damaged source may earn warnings about those bytes; but a
warning about the file's structure (cross-reference table, trailer,
damage and recovery) or about the stream of one of the writer's own
objects (3 per page after the catalog and the page tree node) is a fault.

Prints one line per fault and exits 1 when there is any.
"""
import json
import os
import re
import subprocess
import sys

WARNING_OBJECT = re.compile(r"object (\d+)[ /]\d+")
STRUCTURE = re.compile(r"damaged|xref|cross-reference|reconstruct|trailer|startxref", re.I)
STREAM = re.compile(r"stream|length", re.I)


def reject_constant(name):
    raise ValueError("non-finite number " + name)


def is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def report_fault(doc):
    if not isinstance(doc, dict) or list(doc) != ["identical", "pages_compared", "differences"]:
        return "not a report object"
    if not isinstance(doc["identical"], bool) or not is_int(doc["pages_compared"]):
        return "bad identical or pages_compared"
    if not isinstance(doc["differences"], list):
        return "differences is not a list"
    for d in doc["differences"]:
        if not isinstance(d, dict) or not is_int(d.get("page")) or not isinstance(d.get("type"), str):
            return "bad difference record %r" % (d,)
        if set(d) - {"page", "type", "diff"} or ("diff" in d and not isinstance(d["diff"], str)):
            return "bad difference record %r" % (d,)
    return None


def writer_objects(pdf):
    """The last object number the writer writes itself: 3 per page + 2."""
    k = pdf.find(b"\n2 0 obj\n")
    m = re.search(rb"/Count (\d+)", pdf[k:k + 100000]) if k >= 0 else None
    return 3 * int(m.group(1)) + 2 if m else 2


def qpdf_fault(path):
    with open(path, "rb") as f:
        last = writer_objects(f.read())
    r = subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # The file's name is left out of the lines looked at: it may read
    # "Length-huge" or "cut-in-stream".
    out = r.stdout.decode("utf-8", "replace").replace(path, "FILE")
    if r.returncode not in (0, 3):
        return "qpdf --check exit %d: %s" % (r.returncode, out.strip()[-400:])
    for line in out.splitlines():
        if not line.startswith("WARNING"):
            continue
        if STRUCTURE.search(line):
            return "qpdf --check: " + line
        m = WARNING_OBJECT.search(line)
        if m and int(m.group(1)) <= last and STREAM.search(line):
            return "qpdf --check: " + line
    return None


def main():
    folder = sys.argv[1]
    with_qpdf = "--qpdf" in sys.argv[2:]
    faults = 0
    checked = 0
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if with_qpdf and name.endswith(".pdf"):
            checked += 1
            fault = qpdf_fault(path)
            if fault:
                print("%s: %s" % (name, fault))
                faults += 1
            continue
        if not name.endswith((".json", ".err")):
            continue
        checked += 1
        with open(path, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as e:
            print("%s: not UTF-8: %s" % (name, e))
            faults += 1
            continue
        if name.endswith(".err"):
            if not text or any(ord(c) < 0x20 for c in text):
                print("%s: empty message or control bytes: %r" % (name, text))
                faults += 1
            continue
        try:
            doc = json.loads(text, parse_constant=reject_constant)
        except ValueError as e:
            print("%s: not JSON: %s" % (name, e))
            faults += 1
            continue
        fault = None
        if name.endswith(".report.json"):
            fault = report_fault(doc)
            if fault is None and "\n" in text:
                fault = "the report is not one line"
        elif not isinstance(doc, dict):
            fault = "not a JSON object"
        if fault:
            print("%s: %s" % (name, fault))
            faults += 1
    print("checked %d files, %d faults" % (checked, faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
