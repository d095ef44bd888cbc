#!/usr/bin/env bash
# The library needs neither GoogleTest nor Google Benchmark. With both made unfindable
# (CMAKE_DISABLE_FIND_PACKAGE_<name>, under which a REQUIRED find_package is a configuration
# error), this tree must configure and build
#   - on its own with -DBRELVIK_BUILD_TESTS=OFF (the benchmarks are then skipped as not found),
#   - included by another project with add_subdirectory(), where the tests, the benchmarks and
#     the install rules are off by default (the consumer project checks that, links
#     brelvik::brelvik and runs a C program against it).
#   library_alone_test.sh CMAKE SOURCE_DIR SUBPROJECT_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
cmake=$1 source=$2 subproject=$3 cc=$4 cxx=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

without_test_tools=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx"
                    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

# Runs a step quietly; on failure shows its output and fails the test.
step() {
  local what=$1 log="$scratch/step.log"
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "failed: $what"
    cat "$log"
    exit 1
  fi
}

step "configure this tree with -DBRELVIK_BUILD_TESTS=OFF" \
  "$cmake" -S "$source" -B "$scratch/alone" -DBRELVIK_BUILD_TESTS=OFF "${without_test_tools[@]}"
step "build it" "$cmake" --build "$scratch/alone"
step "run its example program" "$scratch/alone/brelvik_example"
step "run its tool" "$scratch/alone/apps/brelvik" pval --s 1 --n 8 0.3

step "configure a project that includes this tree with add_subdirectory()" \
  "$cmake" -S "$subproject" -B "$scratch/subproject" -DBRELVIK_SOURCE_DIR="$source" \
  "${without_test_tools[@]}"
step "build it" "$cmake" --build "$scratch/subproject"
step "run its program" "$scratch/subproject/consumer"
