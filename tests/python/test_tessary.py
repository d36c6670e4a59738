"""Tests of python/tessary.py against the built library and the examples.

CTest runs them with TESSARY_LIBRARY (the built libtessary.so), TESSARY_CLI
(the built program), TESSARY_SOURCE_DIR and PYTHONPATH set.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import tessary

SOURCE = pathlib.Path(os.environ["TESSARY_SOURCE_DIR"])
LIBRARY = pathlib.Path(os.environ["TESSARY_LIBRARY"])
CLI = os.environ["TESSARY_CLI"]
BEFORE = SOURCE / "examples" / "before.pdf"
AFTER = SOURCE / "examples" / "after.pdf"
MODULE = SOURCE / "python" / "tessary.py"


def cli_json(command, a, b):
    r = subprocess.run([CLI, command, "--json", str(a), str(b)], capture_output=True, check=False)
    return json.loads(r.stdout)


class Reports(unittest.TestCase):
    def test_compare_is_the_library_report(self):
        report = tessary.compare(str(BEFORE), str(AFTER))
        self.assertIs(report["identical"], False)
        self.assertEqual(report["pages_compared"], 4)
        self.assertIn({"page": 4, "type": "page_added"}, report["differences"])
        self.assertEqual(report, cli_json("compare", BEFORE, AFTER))

    def test_text_carries_the_diff_lines(self):
        report = tessary.text(BEFORE, AFTER)
        self.assertEqual(report, cli_json("text", BEFORE, AFTER))
        changed = [d for d in report["differences"] if d["type"] == "text_changed"]
        self.assertEqual([d["page"] for d in changed], [3])
        self.assertEqual(changed[0]["diff"],
                         "- Dates April 6 spring meeting May 11 plant sale June 15 open gardens \n"
                         "+ Dates April 6 spring meeting May 18 plant sale June 15 open gardens ")

    def test_identical_files_and_path_objects(self):
        report = tessary.compare(BEFORE, pathlib.Path(BEFORE))
        self.assertEqual(report, {"identical": True, "pages_compared": 3, "differences": []})

    def test_visual_writes_the_report(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp) / "diff.pdf"
            self.assertIs(tessary.visual(BEFORE, AFTER, out), True)
            self.assertTrue(out.read_bytes().startswith(b"%PDF-1.4"))


class Failures(unittest.TestCase):
    def test_missing_file_raises_the_library_message(self):
        missing = str(SOURCE / "no-such-file.pdf")
        for fn in (tessary.compare, tessary.text):
            with self.assertRaises(tessary.TessaryError) as caught:
                fn(BEFORE, missing)
            self.assertEqual(str(caught.exception), "cannot open file: " + missing)

    def test_visual_into_a_missing_folder(self):
        out = str(SOURCE / "no-such-folder" / "diff.pdf")
        with self.assertRaises(tessary.TessaryError) as caught:
            tessary.visual(BEFORE, AFTER, out)
        self.assertTrue(str(caught.exception).startswith("cannot open output file " + out),
                        str(caught.exception))

    def test_a_failure_leaves_later_calls_working(self):
        with self.assertRaises(tessary.TessaryError):
            tessary.compare("/nonexistent/a.pdf", BEFORE)
        self.assertIs(tessary.compare(BEFORE, BEFORE)["identical"], True)


class Threads(unittest.TestCase):
    def test_calls_from_many_threads_are_serialised(self):
        # Successful and failing calls mixed: without the lock, one thread's
        # call empties or replaces the error text another is about to read,
        # or restarts the report text another is copying.
        missing = str(SOURCE / "no-such-file.pdf")
        want = {"compare": tessary.compare(BEFORE, AFTER), "text": tessary.text(BEFORE, AFTER),
                "fail": "cannot open file: " + missing}
        got = []

        def work(k):
            for i in range(30):
                name = ("compare", "text", "fail")[(i + k) % 3]
                try:
                    if name == "fail":
                        tessary.text(missing, BEFORE)
                        got.append((name, "no error"))
                    else:
                        got.append((name, getattr(tessary, name)(BEFORE, AFTER)))
                except tessary.TessaryError as e:
                    got.append((name, str(e)))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(got), 240)
        for name, result in got:
            self.assertEqual(result, want[name])


class Discovery(unittest.TestCase):
    """Where the module finds the library, tried in a fresh interpreter."""

    def run_module(self, module_dir, env_changes):
        env = {k: v for k, v in os.environ.items()
               if k not in ("TESSARY_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
        env.update(env_changes)
        code = ("import sys, tessary\n"
                "try:\n"
                "    print(tessary.compare(sys.argv[1], sys.argv[2])['pages_compared'])\n"
                "except tessary.TessaryError as e:\n"
                "    print('TessaryError:', e)\n")
        return subprocess.run([sys.executable, "-c", code, str(BEFORE), str(AFTER)],
                              cwd=module_dir, env=env, capture_output=True, text=True, check=False)

    def test_next_to_the_module(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(MODULE, tmp)
            shutil.copy(LIBRARY, os.path.join(tmp, "libtessary.so"))
            r = self.run_module(tmp, {})
            self.assertEqual(r.stdout, "4\n", r.stderr)

    def test_on_the_library_path(self):
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as libdir:
            shutil.copy(MODULE, tmp)
            shutil.copy(LIBRARY, os.path.join(libdir, "libtessary.so"))
            r = self.run_module(tmp, {"LD_LIBRARY_PATH": libdir})
            self.assertEqual(r.stdout, "4\n", r.stderr)

    def test_by_environment_variable(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(MODULE, tmp)
            r = self.run_module(tmp, {"TESSARY_LIBRARY": str(LIBRARY)})
            self.assertEqual(r.stdout, "4\n", r.stderr)
            r = self.run_module(tmp, {"TESSARY_LIBRARY": "/nonexistent/libtessary.so"})
            self.assertTrue(r.stdout.startswith("TessaryError: cannot load libtessary: "
                                                "/nonexistent/libtessary.so"), r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
