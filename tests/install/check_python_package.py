"""The Python package as a user gets it: built by pip into a fresh virtual
environment, offline, with Debian's setuptools, then used from there with
the source tree gone.

Two builds: `pip install --no-build-isolation --no-index ./python` run in
a copy of the source tree (the tree is found as the parent of python/),
and the same from a python/ copied elsewhere, found through
TESSARY_SOURCE_DIR.  A python/ copied elsewhere without it must fail with
a message that names the variable.  After each install the environment's
interpreter imports the package, finds the library inside it, compares,
takes keyword options and PathLike paths, runs compare_many and
`python -m tessary`.

CTest runs it with TESSARY_SOURCE_DIR (the tree to copy) and TESSARY_CLI
(the built program, whose JSON the reports must equal).  Prints
"skipped: ..." when venv or setuptools is missing.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(os.environ["TESSARY_SOURCE_DIR"]).resolve()
CLI = os.environ["TESSARY_CLI"]
BEFORE = SOURCE / "examples" / "before.pdf"
AFTER = SOURCE / "examples" / "after.pdf"

# Run inside the environment's interpreter, with the files as arguments
# and the program's reports on stdin; prints "ok" or fails.
CHECK = r'''
import io, json, os, pathlib, subprocess, sys
import tessary
env_root = pathlib.Path(sys.prefix).resolve()
before, after, compare_json, basic_json = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
package = pathlib.Path(tessary.__file__).resolve().parent
assert env_root in package.parents, package
assert (package / "py.typed").exists()
assert (package / "libtessary.so").is_file() and not (package / "libtessary.so").is_symlink()
tessary._load()
assert pathlib.Path(tessary._lib._name).resolve() == (package / "libtessary.so"), tessary._lib._name

full = tessary.compare(pathlib.Path(before), pathlib.PurePath(after))
assert full == json.loads(compare_json), full
basic = tessary.compare(before, after, basic=True)
assert basic == json.loads(basic_json), basic
assert basic != full
assert tessary.compare(before.encode(), after, options={"basic": True}) == basic

pairs = [(before, after), (before, "/nonexistent.pdf"), (after, after)] * 4
got = list(tessary.compare_many(pairs, workers=3))
assert got[0::3] == [full] * 4
assert all(isinstance(e, tessary.TessaryError) and str(e) == "cannot open file: /nonexistent.pdf" for e in got[1::3])
assert all(r["identical"] is True for r in got[2::3])

r = subprocess.run([sys.executable, "-m", "tessary", before, after], capture_output=True, check=False)
assert r.returncode == 1 and json.loads(r.stdout) == full, (r.returncode, r.stdout, r.stderr)
r = subprocess.run([sys.executable, "-m", "tessary", before, before], capture_output=True, check=False)
assert r.returncode == 0 and json.loads(r.stdout)["identical"] is True, r
print("ok")
'''


def skip(why):
    print("skipped: " + why)
    sys.exit(0)


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, check=False, **kw)
    if r.returncode != 0:
        sys.exit("failed (%d): %s\n%s\n%s" % (r.returncode, " ".join(map(str, cmd)), r.stdout, r.stderr))
    return r


def clean_env(**extra):
    """No setting of the tree running this test reaches pip or the module:
    no index, no pip configuration, no library or module path."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("PIP_") and k not in
           ("TESSARY_LIBRARY", "TESSARY_SOURCE_DIR", "PYTHONPATH", "LD_LIBRARY_PATH", "LD_PRELOAD",
            "CFLAGS", "CXXFLAGS", "LDFLAGS")}
    env["PIP_CONFIG_FILE"] = os.devnull
    env.update(extra)
    return env


def copy_tree(dest):
    """The source tree without its build directories and repository."""
    def ignore(directory, names):
        d = pathlib.Path(directory)
        return [n for n in names
                if n == ".git" or n == "__pycache__" or n.endswith(".egg-info")
                or (n.startswith("build") and (d == SOURCE or d == SOURCE / "python"))]
    shutil.copytree(SOURCE, dest, ignore=ignore, symlinks=True)


def install_and_check(env_dir, pip_args, cwd, extra_env, reports):
    python = env_dir / "bin" / "python"
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", *pip_args],
        cwd=cwd, env=clean_env(**extra_env))
    r = run([python, "-c", CHECK, str(BEFORE), str(AFTER), *reports], cwd=env_dir, env=clean_env())
    if r.stdout != "ok\n":
        sys.exit("the check printed: %s%s" % (r.stdout, r.stderr))


def main():
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    probe = subprocess.run([python, "-c", "import venv, ensurepip, setuptools"], capture_output=True, check=False)
    if probe.returncode != 0:
        skip("python3-venv or python3-setuptools not installed")
    # The program's JSON of the same pair, full and basic reading.
    reports = []
    for extra in ([], ["--basic"]):
        r = subprocess.run([CLI, "compare", "--json", *extra, str(BEFORE), str(AFTER)],
                           capture_output=True, text=True, check=False)
        if r.returncode != 1:
            sys.exit("the program failed (%d): %s" % (r.returncode, r.stderr))
        reports.append(r.stdout)

    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        tree = tmp / "tree"
        copy_tree(tree)
        env_dir = tmp / "env"
        run([python, "-m", "venv", "--system-site-packages", env_dir])

        # As the README says it, from the top of the tree.
        install_and_check(env_dir, ["./python"], tree, {}, reports)

        # python/ on its own: refused without the tree, built with it named.
        lone = tmp / "lone" / "python"
        shutil.copytree(tree / "python", lone)
        r = subprocess.run([env_dir / "bin" / "python", "-m", "pip", "install", "--no-build-isolation",
                            "--no-index", str(lone)], capture_output=True, text=True, check=False,
                           cwd=tmp, env=clean_env())
        if r.returncode == 0 or "TESSARY_SOURCE_DIR" not in r.stdout + r.stderr:
            sys.exit("pip built python/ away from the tree (%d):\n%s%s" % (r.returncode, r.stdout, r.stderr))
        shutil.rmtree(lone / "build", ignore_errors=True)
        install_and_check(env_dir, ["--force-reinstall", str(lone)], tmp,
                          {"TESSARY_SOURCE_DIR": str(tree)}, reports)

        # The installed package holds all it needs: it works with both
        # copies of the sources gone.
        shutil.rmtree(tree)
        shutil.rmtree(lone)
        r = run([env_dir / "bin" / "python", "-c", CHECK, str(BEFORE), str(AFTER), *reports],
                cwd=env_dir, env=clean_env())
        if r.stdout != "ok\n":
            sys.exit("without the sources the check printed: %s%s" % (r.stdout, r.stderr))
    print("ok")


if __name__ == "__main__":
    main()
