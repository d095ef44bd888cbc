#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, moves the installed tree elsewhere, and builds
# and runs a C program against the moved tree twice: with CMake's find_package and with
# pkg-config. The installed tool must run from the moved tree too.
#   install_test.sh CMAKE BUILD_DIR CONSUMER_SOURCE_DIR C_COMPILER
set -euo pipefail
cmake=$1 build=$2 consumer=$3 cc=$4

scratch=$(mktemp -d)
# Silent when it passes: every step writes to a log, shown only when the test fails or skips.
log=$scratch/log
exec 3>&1 >"$log" 2>&1
trap 'status=$?; if ((status != 0)); then cat "$log" >&3; fi; rm -rf "$scratch"' EXIT

"$cmake" --install "$build" --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/moved"
prefix=$scratch/moved

echo "== installed files"
(cd "$prefix" && find . -type f -o -type l | sort)
test -L "$prefix/lib/libbrelvik.so.0"
test -f "$prefix/include/brelvik.h"

echo "== the tool from the moved tree"
"$prefix/bin/brelvik" --version
"$prefix/bin/brelvik" pval --s 1 --n 8 0.3

echo "== find_package(brelvik)"
"$cmake" -S "$consumer" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >/dev/null
"$cmake" --build "$scratch/cmake-build" >/dev/null
"$scratch/cmake-build/consumer"

echo "== pkg-config brelvik"
if ! command -v pkg-config >/dev/null; then
  echo "pkg-config is not installed: skipping its half"
  exit 77
fi
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
libdir=$(pkg-config --variable=libdir brelvik)
test "$(pkg-config --variable=license brelvik)" = MIT
grep -q "^License: MIT$" "$prefix/lib/pkgconfig/brelvik.pc"
grep -q "Copyright (c) 2026 The brelvik developers" "$(pkg-config --variable=licensefile brelvik)"

# The README's link line: the library found at run time through the rpath it records.
# shellcheck disable=SC2046  # the flags are words
"$cc" -o "$scratch/pc-consumer" "$consumer/consumer.c" $(pkg-config --cflags --libs brelvik) -lm \
  -Wl,-rpath,"$(pkg-config --variable=libdir brelvik)"
"$scratch/pc-consumer"

# Without the rpath the program needs LD_LIBRARY_PATH, and without either it does not start.
# shellcheck disable=SC2046
"$cc" -o "$scratch/pc-consumer-plain" "$consumer/consumer.c" $(pkg-config --cflags --libs brelvik) -lm
LD_LIBRARY_PATH="$libdir" "$scratch/pc-consumer-plain"
if env -u LD_LIBRARY_PATH "$scratch/pc-consumer-plain" 2>/dev/null; then
  if ! ldconfig -p 2>/dev/null | grep -q libbrelvik.so.0; then
    echo "the program without rpath started without LD_LIBRARY_PATH"
    exit 1
  fi
fi
echo "installed tree works where it was moved"
