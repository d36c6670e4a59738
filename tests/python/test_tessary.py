"""Tests of the Python package python/tessary against the built library and
the examples.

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
import itertools
import threading
import unittest

import tessary

SOURCE = pathlib.Path(os.environ["TESSARY_SOURCE_DIR"])
LIBRARY = pathlib.Path(os.environ["TESSARY_LIBRARY"])
CLI = os.environ["TESSARY_CLI"]
BEFORE = SOURCE / "examples" / "before.pdf"
AFTER = SOURCE / "examples" / "after.pdf"
PACKAGE = SOURCE / "python" / "tessary"
REAL = SOURCE / "tests" / "fixtures" / "real"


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
        self.assertEqual(report, {"identical": True, "pages_compared": 3, "revisions": [1, 1], "changes": 0,
                                  "reflowed": {"a": [], "b": []}, "differences": []})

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
        real = REAL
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

    def copy_package(self, tmp):
        shutil.copytree(PACKAGE, os.path.join(tmp, "tessary"),
                        ignore=shutil.ignore_patterns("__pycache__", "libtessary.so*"))

    def test_next_to_the_module(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.copy_package(tmp)
            shutil.copy(LIBRARY, os.path.join(tmp, "tessary", "libtessary.so"))
            r = self.run_module(tmp, {})
            self.assertEqual(r.stdout, "4\n", r.stderr)

    def test_on_the_library_path(self):
        with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as libdir:
            self.copy_package(tmp)
            shutil.copy(LIBRARY, os.path.join(libdir, "libtessary.so"))
            r = self.run_module(tmp, {"LD_LIBRARY_PATH": libdir})
            self.assertEqual(r.stdout, "4\n", r.stderr)

    def test_by_environment_variable(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.copy_package(tmp)
            r = self.run_module(tmp, {"TESSARY_LIBRARY": str(LIBRARY)})
            self.assertEqual(r.stdout, "4\n", r.stderr)
            r = self.run_module(tmp, {"TESSARY_LIBRARY": "/nonexistent/libtessary.so"})
            self.assertTrue(r.stdout.startswith("TessaryError: cannot load libtessary: "
                                                "/nonexistent/libtessary.so"), r.stdout + r.stderr)


class Keywords(unittest.TestCase):
    """Keyword options are keys of the options object, added to options=."""

    def changes_have_page_numbers(self, report):
        return all("page_a" in d for d in report["differences"])

    def test_a_keyword_is_the_options_key(self):
        basic = tessary.compare(BEFORE, AFTER, basic=True)
        self.assertEqual(basic, tessary.compare(BEFORE, AFTER, options={"basic": True}))
        self.assertNotEqual(basic, tessary.compare(BEFORE, AFTER))
        self.assertEqual(tessary.text(BEFORE, AFTER, details=False),
                         tessary.text(BEFORE, AFTER, options='{"details":false}'))

    def test_keywords_are_added_to_options_and_win(self):
        self.assertTrue(self.changes_have_page_numbers(tessary.compare(BEFORE, AFTER, options={"details": True})))
        want = tessary.compare(BEFORE, AFTER, options={"align": False, "details": False})
        self.assertFalse(self.changes_have_page_numbers(want))
        for options in ({"align": False, "details": True}, '{"align": false, "details": true}'):
            self.assertEqual(tessary.compare(BEFORE, AFTER, options=options, details=False), want)
        # The caller's dict is left as it was.
        options = {"details": True}
        tessary.compare(BEFORE, AFTER, options=options, details=False)
        self.assertEqual(options, {"details": True})

    def test_refused_keywords_and_options_text(self):
        with self.assertRaises(tessary.TessaryError) as caught:
            tessary.compare(BEFORE, AFTER, colour=True)
        self.assertEqual(str(caught.exception), 'invalid options: unknown key "colour"')
        # Keywords need an object to be added to.
        for options in ("[]", "{not json"):
            with self.assertRaises(tessary.TessaryError) as caught:
                tessary.compare(BEFORE, AFTER, options=options, fonts=False)
            self.assertTrue(str(caught.exception).startswith("invalid options: "), str(caught.exception))

    def test_text_and_visual_take_keywords(self):
        with tempfile.TemporaryDirectory() as tmp:
            notes = pathlib.Path(tmp) / "notes.txt"
            notes.write_bytes(b"no PDF here\n")
            self.assertEqual(tessary.text(notes, notes, basic=True),
                             {"identical": True, "pages_compared": 0, "differences": []})
            with self.assertRaises(tessary.TessaryError) as caught:
                tessary.visual(notes, notes, pathlib.Path(tmp) / "out.pdf", basic=True)
            self.assertEqual(str(caught.exception), "no pages to compare")


class OwnPath(os.PathLike):
    """A path that is neither str nor pathlib: only os.fspath knows it."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


class Paths(unittest.TestCase):
    def test_str_bytes_and_pathlike_name_the_same_files(self):
        want = tessary.text(str(BEFORE), str(AFTER))
        for a, b in ((os.fsencode(BEFORE), os.fsencode(AFTER)), (OwnPath(str(BEFORE)), OwnPath(os.fsencode(AFTER))),
                     (pathlib.PurePosixPath(BEFORE), AFTER)):
            self.assertEqual(tessary.text(a, b), want)
        with tempfile.TemporaryDirectory() as tmp:
            self.assertIs(tessary.visual(OwnPath(str(BEFORE)), AFTER, OwnPath(os.path.join(tmp, "d.pdf"))), True)
            self.assertTrue(os.path.exists(os.path.join(tmp, "d.pdf")))

    def test_what_is_not_a_path_is_refused(self):
        for bad in (None, 3, ["a.pdf"]):
            with self.assertRaises(TypeError):
                tessary.compare(bad, AFTER)


def outcome(result):
    """A result of compare_many as a comparable value."""
    if isinstance(result, tessary.TessaryError):
        return ("TessaryError", str(result))
    return result


def one_by_one(pairs, **options):
    out = []
    for a, b in pairs:
        try:
            out.append(tessary.compare(a, b, **options))
        except tessary.TessaryError as e:
            out.append(("TessaryError", str(e)))
    return out


MISSING = SOURCE / "no-such-file.pdf"
PAIRS = [(BEFORE, AFTER), (REAL / "pair-base.pdf", REAL / "pair-changed-word.pdf"), (BEFORE, MISSING),
         (REAL / "pair-base.pdf", REAL / "pair-added-page.pdf"), (BEFORE, BEFORE),
         (REAL / "pair-base.pdf", REAL / "pair-rotated.pdf"), (MISSING, AFTER),
         (REAL / "fonts.pdf", REAL / "fonts-encrypted.pdf")] * 3


class Many(unittest.TestCase):
    def test_results_in_the_order_of_the_pairs(self):
        want = one_by_one(PAIRS)
        self.assertEqual(want[2], ("TessaryError", "cannot open file: %s" % MISSING))
        for workers in (1, 4, None):
            got = [outcome(r) for r in tessary.compare_many(PAIRS, workers=workers)]
            self.assertEqual(got, want, workers)
        # A generator of pairs, and the options of every comparison.
        got = [outcome(r) for r in tessary.compare_many(((a, b) for a, b in PAIRS), workers=3, basic=True)]
        self.assertEqual(got, one_by_one(PAIRS, basic=True))
        self.assertEqual(list(tessary.compare_many([])), [])

    def test_refused_options_come_back_for_every_pair(self):
        got = [outcome(r) for r in tessary.compare_many(PAIRS[:3], options={"colour": 1})]
        self.assertEqual(got, [("TessaryError", 'invalid options: unknown key "colour"')] * 3)

    def test_pairs_are_taken_a_few_ahead_only(self):
        taken = []

        # Long enough that taking it all shows; finite, so that doing so
        # fails the test rather than hanging it.
        def many():
            for i in range(2000):
                taken.append(i)
                yield PAIRS[i % len(PAIRS)]

        results = tessary.compare_many(many(), workers=2)
        first = [outcome(r) for r in itertools.islice(results, 5)]
        self.assertEqual(first, one_by_one(PAIRS[:5]))
        self.assertLessEqual(len(taken), 5 + 2 * 2 + 1)
        results.close()

    def test_bad_arguments(self):
        with self.assertRaises(ValueError):
            tessary.compare_many(PAIRS, workers=0)
        with self.assertRaises(TypeError):
            list(tessary.compare_many([(BEFORE, None)]))
        with self.assertRaises(ValueError):
            list(tessary.compare_many([(BEFORE, AFTER, AFTER)]))


class Main(unittest.TestCase):
    """python -m tessary prints what the functions return and exits as the
    program does."""

    def run_main(self, *args):
        r = subprocess.run([sys.executable, "-m", "tessary", *map(str, args)], capture_output=True, check=False)
        return r.returncode, r.stdout, r.stderr.decode()

    def test_reports_and_exit_statuses(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = pathlib.Path(tmp) / "diff.pdf"
            cases = [
                ((BEFORE, AFTER), 1, tessary.compare(BEFORE, AFTER)),
                ((BEFORE, BEFORE), 0, tessary.compare(BEFORE, BEFORE)),
                ((BEFORE, AFTER, "--text"), 1, tessary.text(BEFORE, AFTER)),
                ((BEFORE, AFTER, "--basic"), 1, tessary.compare(BEFORE, AFTER, basic=True)),
                ((BEFORE, AFTER, "--text", "--options", '{"details":false}'), 1,
                 tessary.text(BEFORE, AFTER, details=False)),
                ((BEFORE, AFTER, "--visual", out), 1, tessary.compare(BEFORE, AFTER)),
            ]
            for args, status, report in cases:
                code, stdout, stderr = self.run_main(*args)
                self.assertEqual((code, stderr), (status, ""), args)
                self.assertEqual(stdout.count(b"\n"), 1, args)
                self.assertEqual(json.loads(stdout), report, args)
            self.assertTrue(out.read_bytes().startswith(b"%PDF-"))

    def test_failures_exit_2_with_the_message(self):
        cases = [((BEFORE, MISSING), "tessary: cannot open file: %s\n" % MISSING),
                 ((BEFORE, AFTER, "--options", "[]"), "tessary: invalid options: "),
                 ((BEFORE, AFTER, "--visual", SOURCE / "no-such-folder" / "d.pdf"), "tessary: cannot open output file "),
                 ((BEFORE,), "usage: python -m tessary")]
        for args, message in cases:
            code, stdout, stderr = self.run_main(*args)
            self.assertEqual((code, stdout), (2, b""), args)
            self.assertTrue(stderr.startswith(message), (args, stderr))


if __name__ == "__main__":
    unittest.main()
