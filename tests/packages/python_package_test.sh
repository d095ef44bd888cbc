#!/usr/bin/env bash
# The Python package as a user gets it: the README's command installs it from this checkout
# into a fresh virtual environment of Debian's /usr/bin/python3 (no package index); it is then
# imported from outside the checkout, carries its own compiled library and version, passes its
# tests and computes bit for bit what the C library computes.
#   python_package_test.sh SOURCE_DIR EXTENDED_VALUES VERSION
set -euo pipefail
source=$1 extended_values=$2 version=$3
python=/usr/bin/python3
if ! "$python" -c 'import numpy, pybind11, setuptools' 2>/dev/null; then
  echo "python3-numpy, python3-pybind11 or python3-setuptools is missing: skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A copy of the checkout, so that the build leaves nothing in the source tree.
mkdir -p "$scratch/checkout/bindings"
cp -R "$source/include" "$source/src" "$scratch/checkout/"
cp -R "$source/bindings/python" "$scratch/checkout/bindings/python"
rm -rf "$scratch/checkout/bindings/python/build"

echo "== the README's install command"
cd "$scratch/checkout"
"$python" -m venv --system-site-packages "$scratch/venv"
env -u PYTHONPATH "$scratch/venv/bin/pip" install --no-index --no-build-isolation ./bindings/python \
  >"$scratch/pip.log" 2>&1 || { cat "$scratch/pip.log"; exit 1; }

echo "== imported from outside the checkout, without environment variables"
cd "$scratch"
rm -rf "$scratch/checkout"
venv_python="$scratch/venv/bin/python"
env -u PYTHONPATH -u LD_LIBRARY_PATH -u BRELVIK_LIBRARY "$venv_python" - "$version" "$scratch/venv" <<'PY'
import os, sys
import brelvik
version, venv = sys.argv[1], sys.argv[2]
assert brelvik.__version__ == version, (brelvik.__version__, version)
assert os.path.realpath(brelvik.__file__).startswith(os.path.realpath(venv)), brelvik.__file__
core = brelvik._core.__file__
assert os.path.dirname(core) == os.path.dirname(brelvik.__file__), core
print("brelvik", brelvik.__version__, "from", os.path.dirname(brelvik.__file__))
PY
grep -q "Copyright (c) 2026 The brelvik developers" "$scratch"/venv/lib/python3*/site-packages/brelvik-*.dist-info/LICENSE*
grep -q "^License: MIT" "$scratch"/venv/lib/python3*/site-packages/brelvik-*.dist-info/METADATA

echo "== the package's tests"
# As laid out in the checkout: the Dask test runs the package's example on the example table.
mkdir -p "$scratch/tree/bindings/python" "$scratch/tree/examples"
cp -R "$source/bindings/python/tests" "$source/bindings/python/examples" "$scratch/tree/bindings/python/"
cp "$source/examples/groups.csv" "$scratch/tree/examples/"
env -u PYTHONPATH "$venv_python" -m pytest -q -rs -p no:cacheprovider "$scratch/tree/bindings/python/tests"

echo "== bit for bit the C library"
env -u PYTHONPATH "$venv_python" "$source/tests/packages/python_identical.py" "$extended_values"
