"""tessary.dask against a local cluster of four worker processes: the same
results as compare_many, in order, and the library loaded once in each
worker.  Skipped without Debian's python3-distributed."""

import os
import pathlib
import unittest

import tessary

try:
    import dask.distributed
except ImportError:
    dask = None
else:
    # Dask is there: the module must import, a failure here is a fault.
    import tessary.dask

SOURCE = pathlib.Path(os.environ["TESSARY_SOURCE_DIR"])
BEFORE = SOURCE / "examples" / "before.pdf"
AFTER = SOURCE / "examples" / "after.pdf"
REAL = SOURCE / "tests" / "fixtures" / "real"
MISSING = SOURCE / "no-such-file.pdf"
PAIRS = [(BEFORE, AFTER), (REAL / "pair-base.pdf", REAL / "pair-changed-word.pdf"), (BEFORE, MISSING),
         (REAL / "pair-base.pdf", REAL / "pair-added-page.pdf"), (BEFORE, BEFORE),
         (REAL / "pair-base.pdf", REAL / "pair-moved-image.pdf"), (MISSING, AFTER),
         (REAL / "fonts.pdf", REAL / "fonts-encrypted.pdf")] * 4


def outcome(result):
    if isinstance(result, tessary.TessaryError):
        return ("TessaryError", str(result))
    return result


def loaded_library():
    """On a worker: the process and the library object its tessary holds."""
    import tessary
    return os.getpid(), None if tessary._lib is None else id(tessary._lib)


@unittest.skipIf(dask is None, "skipped: dask.distributed not installed")
class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = dask.distributed.LocalCluster(n_workers=4, threads_per_worker=2, processes=True,
                                                    dashboard_address=None)
        cls.client = dask.distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_the_results_of_compare_many_in_order(self):
        want = [outcome(r) for r in tessary.compare_many(PAIRS)]
        self.assertEqual(want[2], ("TessaryError", "cannot open file: %s" % MISSING))
        for partitions in (None, 1, 7):
            got = tessary.dask.compare_bag(PAIRS, self.client, partitions=partitions)
            self.assertEqual([outcome(r) for r in got], want, partitions)
        got = tessary.dask.compare_bag(iter(PAIRS), self.client, basic=True)
        self.assertEqual([outcome(r) for r in got], [outcome(r) for r in tessary.compare_many(PAIRS, basic=True)])
        self.assertEqual(tessary.dask.compare_bag([], self.client), [])

    def test_each_worker_loads_the_library_once(self):
        tessary.dask.compare_bag(PAIRS, self.client)
        first = self.client.run(loaded_library)
        self.assertEqual(len({pid for pid, _ in first.values()}), 4)
        tessary.dask.compare_bag(PAIRS, self.client, fonts=False)
        self.assertEqual(self.client.run(loaded_library), first)
        # Every worker that compared holds its library for the next calls.
        self.assertTrue(any(lib is not None for _, lib in first.values()))


if __name__ == "__main__":
    unittest.main()
