#!/usr/bin/env bash
# The man page as a user gets it: cmake --install puts brelvik.1 into the prefix's man
# folder, and man -l renders it with groff's warnings on, none of which may appear.
#   man_page_test.sh CMAKE BUILD_DIR MAN MANDIR
set -euo pipefail
cmake=$1 build=$2 man=$3 mandir=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
page="$prefix/$mandir/man1/brelvik.1"
[[ -f $page ]] || { echo "cmake --install did not install $page"; exit 1; }
MANWIDTH=80 "$man" --warnings -l "$page" >"$prefix/rendered" 2>"$prefix/warnings"
if [[ -s $prefix/warnings ]]; then
  echo "man -l warns on $page:"
  cat "$prefix/warnings"
  exit 1
fi
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" "$prefix/rendered" || { echo "no section $heading in the rendered page"; exit 1; }
done
grep -q "brelvik test" "$prefix/rendered"
echo "man -l renders $page: $(wc -l <"$prefix/rendered") lines"
