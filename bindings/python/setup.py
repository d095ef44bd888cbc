"""Builds the compiled core of the package: the brelvik library's sources and brelvik/_core.cpp
in one extension module, with the library's floating-point flags (-O2, no contraction into
fused multiply-adds, no fast-math), so that every result is the C library's bit for bit.

The library's sources are taken from the checkout this folder belongs to (../../src and
../../include) and staged into build/library, where the objects are made; pyproject.toml holds
the package's metadata."""

import os
import shutil

import pybind11
from setuptools import Extension, setup

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
STAGE = os.path.join("build", "library")


def library_sources():
    """Copies the library's sources into build/library and lists its .cpp files there."""
    src, include = os.path.join(CHECKOUT, "src"), os.path.join(CHECKOUT, "include")
    if not os.path.isfile(os.path.join(include, "brelvik.h")):
        raise SystemExit("brelvik: the library's sources are not at %s; install the package from "
                         "its folder in a checkout of the repository" % CHECKOUT)
    stage = os.path.join(HERE, STAGE)
    shutil.rmtree(stage, ignore_errors=True)
    shutil.copytree(src, os.path.join(stage, "src"))
    shutil.copytree(include, os.path.join(stage, "include"))
    sources = []
    for folder, _, files in sorted(os.walk(os.path.join(STAGE, "src"))):
        sources += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".cpp")]
    return sources


FLAGS = ["-std=c++20", "-O2", "-ffp-contract=off", "-fno-fast-math", "-fvisibility=hidden"]

core = Extension(
    "brelvik._core",
    sources=[os.path.join("brelvik", "_core.cpp")] + library_sources(),
    include_dirs=[os.path.join(STAGE, "include"), os.path.join(STAGE, "src"),
                  pybind11.get_include()],
    extra_compile_args=FLAGS + ["-pthread"],  # the batch routine starts threads
    extra_link_args=["-pthread"],
    language="c++",
)

setup(ext_modules=[core])
