#!/usr/bin/env bash
# Every C and C++ source file under src/, tests/, bench/, apps/, fuzz/ and examples/ is named in
# the CMakeLists.txt of its folder or of a folder above it, by its path from there (with or
# without the extension: the fuzz targets and the benchmarks are listed by name). The source
# lists are explicit, so a file that no list names is never compiled: a library file would be
# missing from the build, a test file would pass by never running.
#   source_lists_test.sh SOURCE_DIR
set -euo pipefail
root=$1
cd "$root"

# The words of a CMakeLists.txt, one a line: CMake separates arguments by blanks, parentheses
# and quotes.
words() { tr -s ' \t\r\n()"' '\n' <"$1"; }

unlisted=0
while IFS= read -r -d '' file; do
  file=${file#./}
  dir=$(dirname "$file")
  listed=0
  while :; do
    if [[ -f $dir/CMakeLists.txt ]]; then
      if [[ $dir == . ]]; then rel=$file; else rel=${file#"$dir"/}; fi
      # grep reads to the end (no -q): with pipefail, a grep that quits at the first match can
      # leave tr to die of SIGPIPE, and the pipeline would then count as a failure.
      if words "$dir/CMakeLists.txt" | grep -Fx -e "$rel" -e "${rel%.*}" >/dev/null; then
        listed=1
        break
      fi
    fi
    [[ $dir == . ]] && break
    dir=$(dirname "$dir")
  done
  if ((!listed)); then
    echo "not in any source list: $file"
    unlisted=1
  fi
done < <(find ./src ./tests ./bench ./apps ./fuzz ./examples -type f \( -name '*.c' -o -name '*.cpp' \) -print0)
exit "$unlisted"
