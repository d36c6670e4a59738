"""Compare two PDF files page by page with libtessary, from Python.

    import tessary
    report = tessary.compare("before.pdf", "after.pdf")
    report["identical"]          # False
    report["differences"]        # [{"page": 2, "page_a": 2, "page_b": 2, "type": "text_changed",
                                 #   "removed": [...], "added": [...], "changes": [...]}, ...]
    tessary.text("before.pdf", "after.pdf")      # text differences with "diff"
    tessary.visual("before.pdf", "after.pdf", "changes.pdf")   # True
    tessary.compare("before.pdf", "after.pdf", options={"basic": True})

Every call reads in full unless options say otherwise: a dict (turned into
JSON) or a str of one JSON object, e.g. {"fonts": False}; {"basic": True}
gives the basic reading of the library's tessary_compare, tessary_text and
tessary_visual.  Options the library refuses raise TessaryError ("invalid
options: ...").

Failures raise TessaryError with the library's message.  The module may be
used from several threads, and their calls run at the same time: ctypes
lets go of the interpreter lock during each call into the library, whose
error text and report text belong to the calling thread, and the report is
copied into a Python bytes object before that thread calls again.

The shared library is looked for, in this order: the path in the
environment variable TESSARY_LIBRARY; libtessary.so next to this file; the
system's library path (LD_LIBRARY_PATH, the linker cache).

Only the Python standard library is needed.
"""

import ctypes
import ctypes.util
import json
import os

__all__ = ["TessaryError", "compare", "text", "visual"]


class TessaryError(Exception):
    """A comparison failed; the message is the library's."""


_lib = None


def _candidates():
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


def _load():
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


def _path(p):
    return os.fsencode(os.fspath(p))


def _decode(raw):
    # The library writes UTF-8; anything else is kept, not dropped.
    return raw.decode("utf-8", errors="surrogateescape")


def _error(lib):
    return TessaryError(_decode(lib.tessary_last_error() or b"") or "unknown error")


def _options(options):
    """The options as the library takes them: None (the full reading), or
    the UTF-8 text of one JSON object."""
    if options is None:
        return None
    if isinstance(options, str):
        return options.encode("utf-8")
    return json.dumps(options).encode("utf-8")


def _report(fn_name, a, b, options):
    pa, pb, po = _path(a), _path(b), _options(options)
    lib = _load()
    # c_char_p makes a bytes copy of the text before this thread can call
    # again; another thread's calls never touch it.
    raw = getattr(lib, fn_name)(pa, pb, po)
    if raw is None:
        raise _error(lib)
    lib.tessary_cleanup()
    return json.loads(_decode(raw))


def compare(a, b, options=None):
    """Every difference between the PDF files a and b, as a dict:
    {"identical": bool, "pages_compared": int, "differences": [...]}.
    options: None for the full reading, a dict or a JSON text."""
    return _report("tessary_compare_with", a, b, options)


def text(a, b, options=None):
    """The text differences (and added or removed pages) of a and b; each
    text difference has a "diff" of "- " (old) and "+ " (new) lines: in the
    full reading only the lines that changed, with a line of context.
    options as for compare."""
    return _report("tessary_text_with", a, b, options)


def visual(a, b, out, options=None):
    """Writes to out a PDF with the differences of a and b marked in red.
    Returns True; raises TessaryError when the report cannot be made.
    options as for compare."""
    pa, pb, po, opts = _path(a), _path(b), _path(out), _options(options)
    lib = _load()
    if not lib.tessary_visual_with(pa, pb, po, opts):
        raise _error(lib)
    return True
