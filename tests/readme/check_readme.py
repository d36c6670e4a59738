#!/usr/bin/env python3
"""The README's shown outputs are the program's.

Every indented block of README.md whose lines start with "$ tessary" is run
from the source tree, each command through a shell with the program built
here in place of "tessary", and what it prints  must be the lines that follow the command, up to the next
"$ " line (both streams as the terminal shows them).  A line "..." ends what is shown: the output must begin with the
lines before it.  A command naming a file that is not in the tree (the
README's "old" and "new" folders) is an illustration and is not run.

Environment: TESSARY_CLI (the program), TESSARY_SOURCE_DIR (the tree).
"""
import os
import pathlib
import shlex
import subprocess
import sys

ROOT = pathlib.Path(os.environ.get("TESSARY_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CLI = os.environ.get("TESSARY_CLI", str(ROOT / "build/dev/cli/tessary"))


def blocks(text):
    """The indented blocks, each a list of lines without the indent."""
    out, cur = [], []
    for line in text.splitlines():
        if line.startswith("    "):
            cur.append(line[4:])
        else:
            if cur:
                out.append(cur)
            cur = []
    if cur:
        out.append(cur)
    return [b for b in out if b[0].startswith("$ tessary")]


def runnable(command):
    words = shlex.split(command.split(";")[0])[1:]
    files = [w for w in words if not w.startswith("-") and w not in ("inspect", "compare", "text", "visual", "batch")]
    # The folders of the batch example are not in the tree, nor is a file
    # the example says is missing ("nothing.pdf" is meant to be missing).
    return all((ROOT / w).exists() or w == "nothing.pdf" or w.startswith("build/") or w.isdigit() for w in files)


def main():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    env = dict(os.environ, NO_COLOR="1", LC_ALL="C.UTF-8")
    failures, checked = [], 0
    for block in blocks(text):
        k = 0
        while k < len(block):
            command = block[k][2:]
            k += 1
            expected = []
            while k < len(block) and not block[k].startswith("$ "):
                expected.append(block[k])
                k += 1
            if not runnable(command):
                continue
            shell = CLI + command[len("tessary"):]
            p = subprocess.run(["sh", "-c", shell], cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
            got = p.stdout.decode("utf-8", "replace").splitlines()
            if "..." in expected:
                shown = expected[:expected.index("...")]
                ok = got[:len(shown)] == shown
            else:
                ok = got == expected
            checked += 1
            if not ok:
                failures.append((command, expected, got))
    for command, expected, got in failures:
        print("README shows for: $ %s" % command)
        print("\n".join("    " + l for l in expected))
        print("the program prints:")
        print("\n".join("    " + l for l in got))
    if failures:
        print("%d of %d shown outputs differ from the program's" % (len(failures), checked))
        return 1
    if checked == 0:
        print("no shown output found in README.md")
        return 1
    print("all %d shown outputs are the program's" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
