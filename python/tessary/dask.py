"""Comparisons of many pairs on a Dask distributed cluster.

    from dask.distributed import Client
    import tessary.dask
    client = Client("tcp://scheduler:8786")
    results = tessary.dask.compare_bag(pairs, client, fonts=False)

Each worker process imports tessary once, through this module, and so
loads the library once: the task function lives at module level here and
the workers find it by name.  The workers therefore need tessary installed
where their interpreter finds it, and the paths must name the same files
on every worker (a shared file system).

Dask is imported here only, so `import tessary` never needs it.
"""

from __future__ import annotations

from typing import Any, Iterable, List, Optional, Sequence, Tuple, Union

import dask.bag

from . import Options, FilePath, Report, TessaryError, _compare_or_error, _options, _path

__all__ = ["compare_bag"]


def _compare_pair(pair: Tuple[bytes, bytes], po: Optional[bytes]) -> Union[Report, TessaryError]:
    # Runs on a worker; the library loads on the first call there and stays.
    return _compare_or_error(pair[0], pair[1], po)


def compare_bag(pairs: Iterable[Tuple[FilePath, FilePath]], client: Any, options: Options = None,
                partitions: Optional[int] = None, **keywords: Any) -> List[Union[Report, TessaryError]]:
    """Compares each (a, b) of pairs on the cluster of client (a
    dask.distributed.Client) and returns the results in the order of pairs:
    the report compare would return, or the TessaryError it would raise, as
    a value (as compare_many does).

    The pairs are taken whole, made into a dask.bag of `partitions`
    partitions (by default four per worker thread, at most one per pair)
    and computed on the cluster; the call returns when every pair is done.
    Options as for tessary.compare.  A pair that is not two paths raises
    TypeError or ValueError here, before anything runs."""
    po = _options(options, keywords)
    encoded: Sequence[Tuple[bytes, bytes]] = [(_path(a), _path(b)) for a, b in pairs]
    if not encoded:
        return []
    if partitions is None:
        threads = sum(client.nthreads().values()) or 1
        partitions = 4 * threads
    partitions = max(1, min(partitions, len(encoded)))
    bag = dask.bag.from_sequence(encoded, npartitions=partitions).map(_compare_pair, po)
    return list(client.compute(bag).result())
