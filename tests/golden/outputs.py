#!/usr/bin/env python3
"""The program's outputs on every fixture, recorded once and checked since.

A change that is meant to leave results alone (a new internal structure, a
faster path) is checked against what the program printed before it, not
against the new code run two ways.  Each line of the record file is one
command, its exit status and the SHA-256 digests of its standard output,
its standard error and the file it wrote (the visual report), as

    ARGS<TAB>STATUS<TAB>STDOUT<TAB>STDERR<TAB>FILE

Usage:
    outputs.py record CLI RECORD [INPUTS]  write the record file from CLI's outputs
    outputs.py check CLI RECORD [INPUTS]   exit 1 naming each command whose output differs

With INPUTS (the folder bench/make_inputs.py and bench/make_fields.py
wrote, with the encrypted copies bench/run.sh makes), the commands are the
benchmark's pairs instead (bench/outputs.tsv records them).

The commands run in a scratch folder where "root" leads to the source tree,
so the file names in messages are the same wherever the tree is.  The set
of commands is every fixture and regression input, paired with its
neighbour in its folder (both ways), with itself, and the regression inputs
with a producer fixture, in four readings, through compare, text (each
with and without --json), visual and inspect.
"""
import concurrent.futures
import hashlib
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The readings: the full one, the basic one, the full one page by page
# (without the flow of the text across pages, as it read before that), and
# the full one with the fonts' reading off.
READINGS = [[], ["--basic"], ["--options", '{"flow":false}'], ["--options", '{"fonts":false}']]


def pdfs(folder):
    return sorted(p.relative_to(ROOT).as_posix() for p in (ROOT / folder).glob("*.pdf"))


def pairs():
    out = []
    folders = sorted(p.relative_to(ROOT).as_posix() for p in (ROOT / "tests/fixtures").iterdir() if p.is_dir())
    folders += ["tests/regressions", "examples"]
    for folder in folders:
        files = pdfs(folder)
        for k, f in enumerate(files):
            out.append((f, f))
            if k + 1 < len(files):
                out.append((f, files[k + 1]))
                out.append((files[k + 1], f))
    partner = "tests/fixtures/producers/reportlab-base.pdf"
    for f in pdfs("tests/regressions"):
        out.append((f, partner))
        out.append((partner, f))
    return out


# The benchmark's pairs, as bench/measure.py times them.
BENCH_PAIRS = [("report.pdf", "report.pdf"), ("report.pdf", "report-word.pdf"), ("report.pdf", "report-removed.pdf"),
               ("images.pdf", "images.pdf"), ("images.pdf", "images-word.pdf"), ("images.pdf", "images-removed.pdf"),
               ("report2000.pdf", "report2000.pdf"), ("report-aes256.pdf", "report-word-aes256.pdf"),
               ("report-rc4.pdf", "report-word-rc4.pdf"), ("fields-1000.pdf", "fields-1000-value.pdf"),
               ("fields-10000.pdf", "fields-10000-value.pdf"), ("reflow-1000.pdf", "reflow-1000-insert.pdf"),
               ("reflow-10000.pdf", "reflow-10000-insert.pdf")]


def bench_commands():
    cmds = []
    for a, b in BENCH_PAIRS:
        for how in READINGS[:2]:
            pa, pb = "inputs/" + a, "inputs/" + b
            cmds.append(["compare", "--json", *how, pa, pb])
            cmds.append(["text", "--json", *how, pa, pb])
            cmds.append(["visual", *how, pa, pb, "-o", "OUT"])
    return cmds


def commands():
    cmds = []
    for a, b in pairs():
        for how in READINGS:
            pa, pb = "root/" + a, "root/" + b
            cmds.append(["compare", "--json", *how, pa, pb])
            cmds.append(["compare", *how, pa, pb])
            cmds.append(["text", "--json", *how, pa, pb])
            cmds.append(["text", *how, pa, pb])
            cmds.append(["visual", *how, pa, pb, "-o", "OUT"])
    # Every pair at once through batch, and its visual reports.
    for how in READINGS[:2]:
        cmds.append(["batch", "-j", "4", *how, "--pairs", "PAIRS"])
        cmds.append(["batch", "-j", "4", *how, "--visual", "VDIR", "--pairs", "PAIRS"])
    files = sorted({f for pair in pairs() for f in pair})
    for f in files:
        for how in READINGS[:2]:
            cmds.append(["inspect", *how, "root/" + f])
            cmds.append(["inspect", *how, "root/" + f, "--content", "1"])
    return cmds


def digest(data):
    return hashlib.sha256(data).hexdigest()


def run(cli, scratch, cmd):
    key = "\x1f".join(cmd)
    out = None
    if "OUT" in cmd:
        out = "v-" + digest(key.encode())[:16] + ".pdf"
        cmd = [out if c == "OUT" else c for c in cmd]
    vdir = None
    if "PAIRS" in cmd:
        listing = pathlib.Path(scratch) / "pairs.tsv"
        cmd = [str(listing.name) if c == "PAIRS" else c for c in cmd]
    if "VDIR" in cmd:
        vdir = "d-" + digest(key.encode())[:16]
        cmd = [vdir if c == "VDIR" else c for c in cmd]
    env = dict(os.environ, LC_ALL="C.UTF-8", NO_COLOR="1")
    env.pop("TESSARY_PASSWORD", None)
    p = subprocess.run([cli, *cmd], cwd=scratch, capture_output=True, env=env, timeout=600)
    written = "-"
    if out:
        path = pathlib.Path(scratch) / out
        if path.exists():
            written = digest(path.read_bytes())
            path.unlink()
    if vdir:
        # The folder's reports in the order of their names, each digested.
        folder = pathlib.Path(scratch) / vdir
        h = hashlib.sha256()
        for f in sorted(folder.rglob("*.pdf")) if folder.exists() else []:
            h.update(f.relative_to(folder).as_posix().encode() + b"\0" + f.read_bytes())
            f.unlink()
        written = h.hexdigest()
    text = [{out: "OUT", vdir: "VDIR", "pairs.tsv": "PAIRS"}.get(c, c) for c in cmd]
    return "\x1f".join(text), f"{p.returncode}\t{digest(p.stdout)}\t{digest(p.stderr)}\t{written}"


def measure(cli, inputs=None):
    cli = str(pathlib.Path(cli).resolve())
    with tempfile.TemporaryDirectory() as scratch:
        os.symlink(ROOT, pathlib.Path(scratch) / "root")
        if inputs:
            os.symlink(pathlib.Path(inputs).resolve(), pathlib.Path(scratch) / "inputs")
        with open(pathlib.Path(scratch) / "pairs.tsv", "w", encoding="utf-8") as f:
            for a, b in pairs():
                f.write(f"root/{a}\troot/{b}\n")
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            todo = bench_commands() if inputs else commands()
            return dict(pool.map(lambda c: run(cli, scratch, c), todo))


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("record", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, cli, record = sys.argv[1:4]
    results = measure(cli, sys.argv[4] if len(sys.argv) == 5 else None)
    if mode == "record":
        with open(record, "w", encoding="utf-8") as f:
            for key in sorted(results):
                f.write(f"{key}\t{results[key]}\n".replace("\x1f", " "))
        print(f"recorded {len(results)} commands in {record}")
        return 0
    recorded = {}
    with open(record, encoding="utf-8") as f:
        for line in f:
            key, rest = line.rstrip("\n").split("\t", 1)
            recorded[key] = rest
    now = {k.replace("\x1f", " "): v for k, v in results.items()}
    bad = [k for k in sorted(recorded) if now.get(k) != recorded[k]]
    missing = [k for k in sorted(now) if k not in recorded]
    for k in bad:
        print(f"differs: tessary {k}\n  recorded {recorded[k]}\n  now      {now.get(k, 'not run')}")
    for k in missing:
        print(f"not recorded: tessary {k}")
    if bad or missing:
        print(f"{len(bad)} of {len(recorded)} commands give other outputs than recorded; {len(missing)} not recorded")
        return 1
    print(f"all {len(recorded)} recorded commands give the recorded outputs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
