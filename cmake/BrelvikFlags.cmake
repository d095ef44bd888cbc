# The flags every target of this project is compiled with, as one interface target,
# brelvik_flags, that each target links PRIVATE. Nothing here is set for the whole directory, so
# a project that includes brelvik with add_subdirectory() keeps its own flags for its own targets,
# and brelvik's targets keep these whatever the including project sets.

add_library(brelvik_flags INTERFACE)

# The results depend on the exact rounding of every operation: no contraction into fused
# multiply-adds, no fast-math, no host-specific instruction sets. Extended arithmetic is x87, so
# the optimisation level does not change any value; -O2 is the level the library is built at,
# and coming after CMAKE_<LANG>_FLAGS_<CONFIG> it is the level whatever the build type.
target_compile_options(brelvik_flags INTERFACE -O2 -ffp-contract=off -fno-fast-math -Wall -Wextra)

# Instrumentation, off unless a configuration asks for it (CMakePresets.json holds the ones the
# continuous integration uses). It goes on every target of the project, tests and tools
# included, so that a report can come from any of them.
set(BRELVIK_SANITIZE "" CACHE STRING
    "Sanitizers for every target, as -fsanitize= takes them (address,undefined or thread); empty for none")
option(BRELVIK_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

# A sanitized build keeps -O2 and the floating-point options above, so it computes the same
# values; any report ends the program (-fno-sanitize-recover) so that a test cannot pass over it.
if(BRELVIK_SANITIZE)
  target_compile_options(brelvik_flags INTERFACE -fsanitize=${BRELVIK_SANITIZE}
                         -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(brelvik_flags INTERFACE -fsanitize=${BRELVIK_SANITIZE})
endif()

if(BRELVIK_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRELVIK_BUILD_FUZZERS needs clang++ (libFuzzer)")
  endif()
  # Coverage instrumentation for every object; the fuzz targets link the fuzzer itself.
  target_compile_options(brelvik_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# clang leaves the sanitizer runtimes to the executable that loads a shared library, so a
# sanitized clang build has undefined runtime symbols in the shared library by design.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (BRELVIK_SANITIZE OR BRELVIK_BUILD_FUZZERS))
  set(BRELVIK_RUNTIME_FROM_EXECUTABLE ON)
else()
  set(BRELVIK_RUNTIME_FROM_EXECUTABLE OFF)
endif()
