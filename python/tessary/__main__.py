"""python -m tessary A B: the module's compare, text and visual from a shell.

Prints the report JSON of A against B on one line (the text report with
--text), writes the visual report too with --visual OUT, and exits like the
tessary program: 0 when the files are the same, 1 when they differ, 2 when
they cannot be compared (the message goes to stderr).
"""

from __future__ import annotations

import argparse
import json
import sys
from typing import List, Optional

from . import TessaryError, compare, text, visual


def main(argv: Optional[List[str]] = None) -> int:
    """Runs the command line argv (sys.argv[1:] by default); returns the
    exit status.  Usage errors exit through argparse, with status 2."""
    parser = argparse.ArgumentParser(
        prog="python -m tessary",
        description="Compare two PDF files page by page; print the report JSON.")
    parser.add_argument("a", help="the first PDF file")
    parser.add_argument("b", help="the second PDF file")
    parser.add_argument("--text", action="store_true", help="print the text report instead")
    parser.add_argument("--visual", metavar="OUT", help="also write the visual report to OUT")
    parser.add_argument("--basic", action="store_true", help="the basic reading")
    parser.add_argument("--options", metavar="JSON", help="the options object, e.g. '{\"fonts\":false}'")
    args = parser.parse_args(argv)

    keywords = {"basic": True} if args.basic else {}
    try:
        if args.visual is not None:
            visual(args.a, args.b, args.visual, args.options, **keywords)
        report = (text if args.text else compare)(args.a, args.b, args.options, **keywords)
    except TessaryError as e:
        print("tessary: %s" % e, file=sys.stderr)
        return 2
    line = json.dumps(report, ensure_ascii=False, separators=(",", ":")) + "\n"
    # Text the library could not give as UTF-8 is written back as its bytes.
    sys.stdout.buffer.write(line.encode("utf-8", errors="surrogateescape"))
    sys.stdout.flush()
    return 0 if report.get("identical") else 1


if __name__ == "__main__":
    sys.exit(main())
