"""Compare two PDF files page by page with libtessary, from Python.

    import tessary
    report = tessary.compare("before.pdf", "after.pdf")
    report["identical"]          # False
    report["differences"]        # [{"page": 2, "type": "text_changed"}, ...]
    tessary.text("before.pdf", "after.pdf")      # text differences with "diff"
    tessary.visual("before.pdf", "after.pdf", "changes.pdf")   # True

Failures raise TessaryError with the library's message.  The library keeps
process-wide state, so every call is serialised with one lock; the module
may be used from several threads.

The shared library is looked for, in this order: the path in the
environment variable TESSARY_LIBRARY; libtessary.so next to this file; the
system's library path (LD_LIBRARY_PATH, the linker cache).

Only the Python standard library is needed.
"""

import ctypes
import ctypes.util
import json
import os
import threading

__all__ = ["TessaryError", "compare", "text", "visual"]


class TessaryError(Exception):
    """A comparison failed; the message is the library's."""


_lock = threading.Lock()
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
    """The library, loaded on first use (with the lock held)."""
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
        lib.tessary_compare.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        lib.tessary_compare.restype = ctypes.c_char_p
        lib.tessary_text.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        lib.tessary_text.restype = ctypes.c_char_p
        lib.tessary_visual.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
        lib.tessary_visual.restype = ctypes.c_int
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


def _report(fn_name, a, b):
    pa, pb = _path(a), _path(b)
    with _lock:
        lib = _load()
        raw = getattr(lib, fn_name)(pa, pb)   # c_char_p: a copy of the text
        if raw is None:
            raise _error(lib)
        lib.tessary_cleanup()
    return json.loads(_decode(raw))


def compare(a, b):
    """Every difference between the PDF files a and b, as a dict:
    {"identical": bool, "pages_compared": int, "differences": [...]}."""
    return _report("tessary_compare", a, b)


def text(a, b):
    """The text differences (and added or removed pages) of a and b; each
    text difference has a "diff" of "- " (old) and "+ " (new) lines."""
    return _report("tessary_text", a, b)


def visual(a, b, out):
    """Writes to out a PDF with the differences of a and b marked in red.
    Returns True; raises TessaryError when the report cannot be made."""
    pa, pb, po = _path(a), _path(b), _path(out)
    with _lock:
        lib = _load()
        if not lib.tessary_visual(pa, pb, po):
            raise _error(lib)
    return True
