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
        self.assertIn({"page": 4, "page_a": None, "page_b": 4, "type": "page_added"}, report["differences"])
        self.assertEqual(report, cli_json("compare", BEFORE, AFTER))

    def test_text_carries_the_diff_lines(self):
        report = tessary.text(BEFORE, AFTER)
        self.assertEqual(report, cli_json("text", BEFORE, AFTER))
        changed = [d for d in report["differences"] if d["type"] == "text_changed"]
        self.assertEqual([d["page"] for d in changed], [3])
        # The changed line of the page, with one line of context each side.
        self.assertEqual(changed[0]["diff"],
                         "  April 6 spring meeting\n- May 11 plant sale\n+ May 18 plant sale\n  June 15 open gardens")

    def test_identical_files_and_path_objects(self):
        report = tessary.compare(BEFORE, pathlib.Path(BEFORE))
        self.assertEqual(report, {"identical": True, "pages_compared": 3, "revisions": [1, 1], "differences": []})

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


class Options(unittest.TestCase):
    """The full reading is the default; options pick another."""

    def test_the_full_reading_refuses_what_the_basic_one_takes(self):
        # A text file: the basic reading finds no page in it, the full one
        # refuses it outright.
        with tempfile.TemporaryDirectory() as tmp:
            notes = pathlib.Path(tmp) / "notes.txt"
            notes.write_bytes(b"plain notes, no PDF header anywhere\n")
            out = pathlib.Path(tmp) / "diff.pdf"
            empty = {"identical": True, "pages_compared": 0, "differences": []}
            for fn in (tessary.compare, tessary.text):
                with self.assertRaises(tessary.TessaryError) as caught:
                    fn(notes, notes)
                self.assertEqual(str(caught.exception), "not a PDF file: %s" % notes)
                self.assertEqual(fn(notes, notes, options={"basic": True}), empty)
                self.assertEqual(fn(notes, notes, options='{"basic":true}'), empty)
            # No page, no visual report: refused by either reading, each
            # with its own message.
            for options, message in ((None, "not a PDF file: %s" % notes),
                                     ({"basic": True}, "no pages to compare")):
                with self.assertRaises(tessary.TessaryError) as caught:
                    tessary.visual(notes, notes, out, options=options)
                self.assertEqual(str(caught.exception), message)
                self.assertFalse(out.exists())

    def test_refused_options_raise_with_the_library_message(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp) / "diff.pdf"
            calls = (lambda o: tessary.compare(BEFORE, AFTER, options=o),
                     lambda o: tessary.text(BEFORE, AFTER, options=o),
                     lambda o: tessary.visual(BEFORE, AFTER, out, options=o))
            for options, message in (({"colour": True}, 'invalid options: unknown key "colour"'),
                                     ('{"fonts": 1}', "invalid options: "),
                                     ("[]", "invalid options: "),
                                     ({"basic": True, "fonts": True}, "invalid options: ")):
                for call in calls:
                    with self.assertRaises(tessary.TessaryError) as caught:
                        call(options)
                    self.assertTrue(str(caught.exception).startswith(message), (options, str(caught.exception)))
            self.assertFalse(out.exists())

    def test_an_empty_object_is_the_default(self):
        want = tessary.text(BEFORE, AFTER)
        self.assertEqual(tessary.text(BEFORE, AFTER, options={}), want)
        self.assertEqual(tessary.text(BEFORE, AFTER, options="{}"), want)


class Threads(unittest.TestCase):
    def test_calls_at_once_give_the_results_of_one_thread(self):
        # The calls are not serialised: every thread's report and message
        # must still be its own.  Reports of several pairs and failing calls
        # are mixed, each thread taking them in its own order.
        real = SOURCE / "tests" / "fixtures" / "real"
        base = real / "pair-base.pdf"
        missing = SOURCE / "no-such-file.pdf"
        jobs = [("compare", BEFORE, AFTER), ("text", BEFORE, AFTER),
                ("compare", base, real / "pair-changed-word.pdf"), ("text", base, real / "pair-changed-word.pdf"),
                ("compare", base, real / "pair-added-page.pdf"), ("compare", base, real / "pair-rotated.pdf"),
                ("compare", base, real / "pair-moved-image.pdf"), ("text", real / "ghostscript.pdf", real / "lzw.pdf"),
                ("compare", real / "fonts.pdf", real / "fonts-qdf.pdf"),
                ("compare", real / "fonts.pdf", real / "fonts-encrypted.pdf"),
                ("text", missing, BEFORE), ("compare", BEFORE, missing)]

        def run(job):
            name, a, b = job
            try:
                return getattr(tessary, name)(a, b)
            except tessary.TessaryError as e:
                return "TessaryError: %s" % e

        want = [run(job) for job in jobs]
        self.assertEqual(want[-1], "TessaryError: cannot open file: %s" % missing)
        self.assertEqual(want[-3]["identical"], True, want[-3])
        got = [[] for _ in range(8)]

        def work(k):
            for i in range(5 * len(jobs)):
                index = (k * 5 + i * (2 * k + 1)) % len(jobs)
                got[k].append((index, run(jobs[index])))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for k in range(8):
            self.assertEqual(len(got[k]), 5 * len(jobs))
            for index, result in got[k]:
                self.assertEqual(result, want[index], (k, jobs[index]))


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
