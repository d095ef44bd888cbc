#!/usr/bin/env bash
# The R package as a user gets it: the r-package build (the tarball with the library's sources
# staged in), installed into a fresh library; its testthat tests run against the installed
# package; the package computes bit for bit what the C library computes; and R CMD INSTALL
# works on the package's folder in a copy of the checkout.
#   r_package_test.sh CMAKE SOURCE_DIR R VERSION EXTENDED_VALUES
set -euo pipefail
cmake=$1 source=$2 r=$3 version=$4 extended_values=$5
rscript="$(dirname "$r")/Rscript"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export MAKEFLAGS=-j4 R_LIBS_USER="$scratch/library" R_LIBS="$scratch/library"
mkdir -p "$scratch/library"

echo "== the tarball"
"$cmake" -DSOURCE="$source" -DOUTPUT="$scratch" -DR="$r" -DVERSION="$version" \
  -P "$source/cmake/BrelvikRPackage.cmake"
tarball="$scratch/brelvik_$version.tar.gz"
tar -tzf "$tarball" >"$scratch/contents"
grep -q "^brelvik/src/lib/include/brelvik.h$" "$scratch/contents"

echo "== R CMD INSTALL of the tarball"
"$r" CMD INSTALL --library="$scratch/library" "$tarball" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; exit 1; }
# The library's flags come last on every compile line of its sources.
if grep -E '^g\+\+ .* -c lib/src/' "$scratch/install.log" | grep -qvE -- '-O2 -ffp-contract=off -fno-fast-math .* -c lib/src/'; then
  echo "a library source was compiled without its floating-point flags"
  exit 1
fi

echo "== the package's tests, against the installed package"
cd "$scratch"
"$rscript" -e "testthat::test_dir('$source/bindings/r/tests/testthat', package = 'brelvik',
                 load_package = 'installed', stop_on_failure = TRUE, reporter = 'summary')"

echo "== bit for bit the C library"
"$rscript" "$source/tests/packages/r_identical.R" "$extended_values"

echo "== R CMD INSTALL on the package's folder in a checkout"
mkdir -p "$scratch/checkout/bindings"
cp -R "$source/include" "$source/src" "$scratch/checkout/"
cp -R "$source/bindings/r" "$scratch/checkout/bindings/r"
rm -rf "$scratch/checkout/bindings/r/src/lib"
"$r" CMD INSTALL --library="$scratch/library" "$scratch/checkout/bindings/r" >"$scratch/checkout.log" 2>&1 ||
  { cat "$scratch/checkout.log"; exit 1; }
"$rscript" -e 'stopifnot(abs(brelvik::pbrelvik(0.3, 8, 1, lower.tail = FALSE) - 0.379131) < 1e-6)'
echo "R package works"
