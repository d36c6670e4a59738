"""Compare two PDF files page by page with libtessary, from Python.

    import tessary
    report = tessary.compare("before.pdf", "after.pdf")
    report["identical"]          # False
    report["differences"]        # [{"page": 2, "page_a": 2, "page_b": 2, "type": "text_changed",
                                 #   "removed": [...], "added": [...], "changes": [...]}, ...]
    tessary.text("before.pdf", "after.pdf")      # text differences with "diff"
    tessary.visual("before.pdf", "after.pdf", "changes.pdf")   # True
    tessary.compare("before.pdf", "after.pdf", basic=True)     # the basic reading
    tessary.compare("before.pdf", "after.pdf", align=False, fonts=False)
    for report in tessary.compare_many([("a1.pdf", "b1.pdf"), ("a2.pdf", "b2.pdf")]):
        ...

Every call reads in full unless options say otherwise.  Options are given
as keywords (fonts=False, basic=True, ...), each one a key of the library's
options object, or as options=: a dict (turned into JSON) or a str of one
JSON object, e.g. {"fonts": False}.  Keywords are added to options= and win
over its keys.  {"basic": True} gives the basic reading of the library's
tessary_compare, tessary_text and tessary_visual.  Options the library
refuses raise TessaryError ("invalid options: ...").

Paths are str, bytes or os.PathLike.  Failures raise TessaryError with the
library's message.  The module may be used from several threads, and their
calls run at the same time: ctypes lets go of the interpreter lock during
each call into the library, whose error text and report text belong to the
calling thread, and the report is copied into a Python bytes object before
that thread calls again.  compare_many uses that to compare many pairs on a
pool of threads.

The shared library is looked for, in this order: the path in the
environment variable TESSARY_LIBRARY; libtessary.so next to this file (pip
builds it into the package; `make install` puts a link there to the
installed library); the system's library path (LD_LIBRARY_PATH, the linker
cache).

Only the Python standard library is needed; tessary.dask needs Dask.
"""

from __future__ import annotations

import collections
import concurrent.futures
import ctypes
import ctypes.util
import json
import os
from typing import Any, Dict, Iterable, Iterator, Mapping, Optional, Tuple, Union

__all__ = ["TessaryError", "compare", "text", "visual", "compare_many", "FilePath", "Options", "Report"]

FilePath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
"""What the functions take as a file name."""

Options = Union[None, str, Mapping[str, Any]]
"""None (the full reading), a str of one JSON object, or a mapping."""

Report = Dict[str, Any]
"""A report as the library writes it, parsed from its JSON."""


class TessaryError(Exception):
    """A comparison failed; the message is the library's."""


_lib: Optional[ctypes.CDLL] = None


def _candidates() -> Iterator[str]:
    env = os.environ.get("TESSARY_LIBRARY")
    if env:
        # An explicit choice is the only one tried.
        yield env
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("libtessary.so", "libtessary.so.0"):
        path = os.path.join(here, name)
        if os.path.exists(path):
            yield path
    found = ctypes.util.find_library("tessary")
    if found:
        yield found
    yield "libtessary.so"
    yield "libtessary.so.0"


def _load() -> ctypes.CDLL:
    """The library, loaded on first use.  Two threads may both load it at
    first: the loader hands them the same library, and either object will
    do."""
    global _lib
    if _lib is not None:
        return _lib
    tried = []
    for candidate in _candidates():
        try:
            lib = ctypes.CDLL(candidate)
        except OSError as e:
            tried.append("%s (%s)" % (candidate, e))
            continue
        lib.tessary_compare_with.argtypes = [ctypes.c_char_p] * 3
        lib.tessary_compare_with.restype = ctypes.c_char_p
        lib.tessary_text_with.argtypes = [ctypes.c_char_p] * 3
        lib.tessary_text_with.restype = ctypes.c_char_p
        lib.tessary_visual_with.argtypes = [ctypes.c_char_p] * 4
        lib.tessary_visual_with.restype = ctypes.c_int
        lib.tessary_last_error.argtypes = []
        lib.tessary_last_error.restype = ctypes.c_char_p
        lib.tessary_cleanup.argtypes = []
        lib.tessary_cleanup.restype = None
        _lib = lib
        return lib
    raise TessaryError("cannot load libtessary: " + "; ".join(tried))


def _path(p: FilePath) -> bytes:
    return os.fsencode(os.fspath(p))


def _decode(raw: bytes) -> str:
    # The library writes UTF-8; anything else is kept, not dropped.
    return raw.decode("utf-8", errors="surrogateescape")


def _error(lib: ctypes.CDLL) -> TessaryError:
    return TessaryError(_decode(lib.tessary_last_error() or b"") or "unknown error")


def _options(options: Options, keywords: Mapping[str, Any]) -> Optional[bytes]:
    """The options as the library takes them: None (the full reading), or
    the UTF-8 text of one JSON object.  A str without keywords goes to the
    library as it is, so the library's own message names what is wrong
    with it; with keywords it must be one JSON object to add them to."""
    if not keywords:
        if options is None:
            return None
        if isinstance(options, str):
            return options.encode("utf-8")
        return json.dumps(dict(options)).encode("utf-8")
    merged: Dict[str, Any] = {}
    if isinstance(options, str):
        try:
            parsed = json.loads(options)
        except ValueError as e:
            raise TessaryError("invalid options: %s" % e) from None
        if not isinstance(parsed, dict):
            raise TessaryError("invalid options: not a JSON object")
        merged.update(parsed)
    elif options is not None:
        merged.update(options)
    merged.update(keywords)
    return json.dumps(merged).encode("utf-8")


def _report(fn_name: str, pa: bytes, pb: bytes, po: Optional[bytes]) -> Report:
    lib = _load()
    # c_char_p makes a bytes copy of the text before this thread can call
    # again; another thread's calls never touch it.
    raw = getattr(lib, fn_name)(pa, pb, po)
    if raw is None:
        raise _error(lib)
    lib.tessary_cleanup()
    return json.loads(_decode(raw))


def compare(a: FilePath, b: FilePath, options: Options = None, **keywords: Any) -> Report:
    """Every difference between the PDF files a and b, as a dict:
    {"identical": bool, "pages_compared": int, "differences": [...]}.

    options: None for the full reading, a dict or a JSON text; keywords
    (basic=True, fonts=False, align=False, ...) are added to it.  Raises
    TessaryError when a file cannot be read or the options are refused."""
    return _report("tessary_compare_with", _path(a), _path(b), _options(options, keywords))


def text(a: FilePath, b: FilePath, options: Options = None, **keywords: Any) -> Report:
    """The text differences (and added or removed pages) of a and b; each
    text difference has a "diff" of "- " (old) and "+ " (new) lines: in the
    full reading only the lines that changed, with a line of context.
    Options and failures as for compare."""
    return _report("tessary_text_with", _path(a), _path(b), _options(options, keywords))


def visual(a: FilePath, b: FilePath, out: FilePath, options: Options = None, **keywords: Any) -> bool:
    """Writes to out a PDF with the differences of a and b marked in red.
    Returns True; raises TessaryError when the report cannot be made.
    Options as for compare."""
    pa, pb, po, opts = _path(a), _path(b), _path(out), _options(options, keywords)
    lib = _load()
    if not lib.tessary_visual_with(pa, pb, po, opts):
        raise _error(lib)
    return True


def _compare_or_error(pa: bytes, pb: bytes, po: Optional[bytes]) -> Union[Report, TessaryError]:
    try:
        return _report("tessary_compare_with", pa, pb, po)
    except TessaryError as e:
        return e


def compare_many(pairs: Iterable[Tuple[FilePath, FilePath]], workers: Optional[int] = None,
                 options: Options = None, **keywords: Any) -> Iterator[Union[Report, TessaryError]]:
    """Compares each (a, b) of pairs, several at once on a pool of
    `workers` threads (by default min(32, CPUs + 4), as the standard thread
    pool chooses), and yields one result per pair in the order of pairs:
    the report compare would return, or, where that pair failed, the
    TessaryError compare would raise -- as a value, so one bad pair does
    not end the others:

        for (a, b), r in zip(pairs, tessary.compare_many(pairs)):
            if isinstance(r, tessary.TessaryError): ...

    pairs may be any iterable, endless too: only a few pairs per worker are
    taken from it ahead of the result being yielded.  Closing the iterator
    early waits for the comparisons already running and starts no more.
    Options as for compare; options the library refuses come back as a
    TessaryError for every pair.  A pair that is not two paths raises
    TypeError or ValueError when it is taken."""
    if workers is not None and workers < 1:
        raise ValueError("workers must be at least 1")
    return _compare_many(pairs, workers, _options(options, keywords))


def _compare_many(pairs: Iterable[Tuple[FilePath, FilePath]], workers: Optional[int],
                  po: Optional[bytes]) -> Iterator[Union[Report, TessaryError]]:
    if workers is None:
        # The thread pool's own default, spelled out for the window below.
        workers = min(32, (os.cpu_count() or 1) + 4)
    # Two pairs per thread in flight keep every thread busy while the caller
    # takes results, and bound what is held however long pairs is.
    window = 2 * workers
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        pending: collections.deque = collections.deque()
        try:
            for a, b in pairs:
                pending.append(pool.submit(_compare_or_error, _path(a), _path(b), po))
                if len(pending) >= window:
                    yield pending.popleft().result()
            while pending:
                yield pending.popleft().result()
        finally:
            for future in pending:
                future.cancel()
