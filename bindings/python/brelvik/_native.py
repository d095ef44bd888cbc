"""Finding and loading the brelvik shared library, and the signatures of its routines."""

import ctypes
import ctypes.util
import os

_HERE = os.path.dirname(os.path.abspath(__file__))


class LibraryNotFound(OSError):
    """The shared library could not be loaded from any of the places tried."""


def _candidates():
    """The places to look, in order, as (path, how it was chosen)."""
    names = ("libbrelvik.so", "libbrelvik.so.0")
    places = []
    for folder in (_HERE, os.path.dirname(_HERE)):
        places += [(os.path.join(folder, name), "next to the package") for name in names]
    # The build tree of a source checkout: bindings/python/brelvik -> <root>/build.
    root = os.path.dirname(os.path.dirname(os.path.dirname(_HERE)))
    places.append((os.path.join(root, "build", "libbrelvik.so"), "in the build tree"))
    found = ctypes.util.find_library("brelvik")
    if found:
        places.append((found, "on the system's library path"))
    return places


def _declare(lib):
    ld, d, i = ctypes.c_longdouble, ctypes.c_double, ctypes.c_int
    pd = ctypes.POINTER(ctypes.c_double)
    signatures = {
        "Pval": (ld, [ld, d, i]),
        "Pval_tail": (ld, [ld, d, i]),
        "Quant": (ld, [ld, ld, i]),
        "Bands": (None, [ld, ld, i, pd]),
        "Stat": (ld, [pd, ld, i]),
        "N_start": (i, [ld]),
    }
    for name, (restype, argtypes) in signatures.items():
        routine = getattr(lib, name)
        routine.restype = restype
        routine.argtypes = argtypes
    return lib


def load():
    """The library, from $BRELVIK_LIBRARY when it is set, otherwise from the first place of
    _candidates() that loads. Raises LibraryNotFound naming every place tried."""
    explicit = os.environ.get("BRELVIK_LIBRARY")
    if explicit:
        try:
            return _declare(ctypes.CDLL(explicit))
        except OSError as error:
            raise LibraryNotFound(
                "brelvik: cannot load the library named by BRELVIK_LIBRARY=%s: %s" % (explicit, error)
            ) from None
    tried = []
    for path, how in _candidates():
        if os.sep in path and not os.path.exists(path):
            tried.append("  %s (%s): no such file" % (path, how))
            continue
        try:
            return _declare(ctypes.CDLL(path))
        except OSError as error:
            tried.append("  %s (%s): %s" % (path, how, error))
    raise LibraryNotFound(
        "brelvik: cannot find the shared library libbrelvik.so; tried:\n"
        + "\n".join(tried)
        + "\nSet BRELVIK_LIBRARY to the library's path, or build it (cmake -S . -B build && "
        "cmake --build build)."
    )
