"""What the table generators share: where the shared material (font
metrics, glyph list) lies, their command line, and the reading of a font
metrics file.  Standard library only.

The material sits in a folder named shared beside the repository.  A linked
worktree lives elsewhere, so for one the folder beside the main working tree
is tried as well.
"""

import os
import subprocess
import sys


def repo_root():
    """The working tree that holds the tools folder."""
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_path(root, *parts):
    """shared/PARTS beside root, or beside the main working tree of a linked
    worktree; the first of the two when neither exists."""
    candidates = [os.path.join(root, "..", "shared", *parts)]
    try:
        common = subprocess.run(
            ["git", "-C", root, "rev-parse", "--path-format=absolute", "--git-common-dir"],
            capture_output=True, text=True, check=True).stdout.strip()
        candidates.append(os.path.join(os.path.dirname(common), "..", "shared", *parts))
    except (OSError, subprocess.CalledProcessError):
        pass
    for c in candidates:
        if os.path.exists(c):
            return os.path.normpath(c)
    return os.path.normpath(candidates[0])


def input_and_output(argv, usage, generated, *shared):
    """(INPUT, OUTPUT) from the arguments "[INPUT] [-o OUTPUT]": OUTPUT is
    src/analysis/GENERATED unless given, INPUT shared/SHARED... unless
    given.  None after printing the usage line when the arguments are not of
    that form."""
    root = repo_root()
    given, output = None, os.path.join(root, "src", "analysis", generated)
    args = list(argv)
    while args:
        a = args.pop(0)
        if a == "-o" and args:
            output = args.pop(0)
        elif given is None and not a.startswith("-"):
            given = a
        else:
            print(usage, file=sys.stderr)
            return None
    return (given if given is not None else shared_path(root, *shared)), output


def write_generated(output, text):
    """Writes a generated source file as ASCII with LF line ends."""
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def afm_file(afm_dir, font):
    """The metrics file of font in afm_dir, or None after saying it is
    missing."""
    path = os.path.join(afm_dir, font + ".afm")
    if os.path.isfile(path):
        return path
    print("missing font metrics: %s" % path, file=sys.stderr)
    return None


def char_metrics(path):
    """(code, width, name) of every char metric line of an AFM file; a field
    the line does not give is None."""
    inside = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                inside = True
                continue
            if line.startswith("EndCharMetrics"):
                break
            if not inside or not line:
                continue
            code, width, name = None, None, None
            for field in line.split(";"):
                parts = field.split()
                if len(parts) < 2:
                    continue
                if parts[0] == "C":
                    code = int(parts[1])
                elif parts[0] in ("WX", "W0X"):
                    width = int(float(parts[1]))
                elif parts[0] == "N":
                    name = parts[1]
            yield code, width, name
