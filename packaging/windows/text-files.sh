#!/bin/sh
# The Windows package's text files, with Windows line ends: README.txt and the licences of
# retrace, of the libraries linked in (from the prefix scripts/build-windows-deps.sh filled), of
# MinGW-w64's runtime and GCC's runtime libraries, and of the font.
#   text-files.sh SOURCE DEPS STAGE VERSION
set -eu
source=$1 deps=$2 stage=$3 version=$4
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/" "$source/packaging/windows/README.txt" | sed 's/\r*$/\r/' >"$stage/README.txt"
# retrace's own licence: the MIT text of its Debian copyright file.
sed -n '/^License: MIT$/,$p' "$source/debian/copyright" | sed '1d; s/^ //; s/^\.$//' |
  { echo "retrace: Copyright 2026 retrace maintainers"; echo; cat; } | sed 's/\r*$/\r/' >"$stage/licences/retrace.txt"
for f in "$deps"/licences/*.txt; do
  [ "$(basename "$f")" = ffmpeg.txt ] && continue   # not in the package: ffmpeg.exe is the user's own
  crlf "$f" "$stage/licences/$(basename "$f")"
done
crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64-runtime.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
crlf /usr/share/doc/fonts-dejavu-core/copyright "$stage/licences/dejavu-fonts.txt"
