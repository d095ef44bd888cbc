#!/usr/bin/env bash
# The three front doors on the same data: the tool of this build, the R package and the Python
# package, each installed from a copy of this checkout as its test installs it, run through the
# table of doors_table.py, which checks that they agree row by row (values, refusals, warnings).
#   doors_test.sh SOURCE_DIR BRELVIK R
set -euo pipefail
source=$1 tool=$2 r=$3
python=/usr/bin/python3
rscript="$(dirname "$r")/Rscript"
if ! "$python" -c 'import numpy, pybind11, setuptools' 2>/dev/null; then
  echo "python3-numpy, python3-pybind11 or python3-setuptools is missing: skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/checkout/bindings" "$scratch/library"
cp -R "$source/include" "$source/src" "$scratch/checkout/"
cp -R "$source/bindings/python" "$source/bindings/r" "$scratch/checkout/bindings/"
rm -rf "$scratch/checkout/bindings/python/build" "$scratch/checkout/bindings/r/src/lib"

echo "== the two packages, installed side by side"
(cd "$scratch/checkout" && MAKEFLAGS=-j2 "$r" CMD INSTALL --library="$scratch/library" bindings/r \
   >"$scratch/r.log" 2>&1) &
r_install=$!
"$python" -m venv --system-site-packages "$scratch/venv"
(cd "$scratch/checkout" && env -u PYTHONPATH "$scratch/venv/bin/pip" install --no-index \
   --no-build-isolation ./bindings/python >"$scratch/pip.log" 2>&1) || { cat "$scratch/pip.log"; exit 1; }
wait "$r_install" || { cat "$scratch/r.log"; exit 1; }

echo "== the table"
cd "$scratch"
R_LIBS="$scratch/library" R_LIBS_USER="$scratch/library" env -u PYTHONPATH \
  "$scratch/venv/bin/python" "$source/tests/packages/doors_table.py" "$tool" "$rscript"
