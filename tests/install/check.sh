#!/usr/bin/env bash
# Checks of what an installation holds. Usage: check.sh CHECK SOURCE_DIR BINARY_DIR
# Status 77 (skipped) when the checking tool is not installed.
set -euo pipefail
check=$1 src=$2 bin=$3
need() { command -v "$1" >/dev/null || { echo "no $1: skipped"; exit 77; }; }

case $check in
man)
  # Both pages format without a warning and carry a NAME line the manual indexer reads.
  need man
  need lexgrog
  for page in "$bin/man/retrace.6" "$bin/man/retrace-tool.1"; do
    warnings=$(MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
    lexgrog "$page" | grep -q ' - ' || { echo "$page: lexgrog finds no NAME line"; exit 1; }
  done
  text=$(MANWIDTH=200 man -l -Tutf8 "$bin/man/retrace.6" | col -b)
  for section in KEYS OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$text" || { echo "retrace.6 has no $section section"; exit 1; }
  done
  # Every option in the README's table is on the page and the other way round.
  readme=$(sed -n '/^### Options/,/^### /p' "$src/README.md" | grep -o -- '`--[a-z0-9-]*' | tr -d '`' | sort -u)
  page=$(grep -oE -- '^ *(-[a-z], )?--[a-z0-9-]*' <<<"$text" | grep -o -- '--.*' | sort -u)
  [ "$readme" = "$page" ] || { echo "README options and man page differ:"; diff <(echo "$readme") <(echo "$page"); exit 1; }
  tool=$(MANWIDTH=200 man -l -Tutf8 "$bin/man/retrace-tool.1" | col -b)
  for command in $("$bin/retrace-tool" --help | sed -n '/^Subcommands:/,$s/^  \([a-z0-9]*\) .*/\1/p'); do
    grep -q "^   $command" <<<"$tool" || { echo "retrace-tool.1 lacks the command $command"; exit 1; }
  done
  ;;
desktop)
  need desktop-file-validate
  need appstreamcli
  desktop-file-validate "$src"/packaging/*.desktop
  appstreamcli validate --no-net "$src"/packaging/*.metainfo.xml
  grep -qx 'Exec=retrace --fullscreen' "$src"/packaging/*.desktop
  # The program, the package's changelog and the metainfo's latest release name one version.
  version=$("$bin/retrace" --version | sed -n '1s/^retrace //p')
  changelog=$(sed -n '1s/^retrace (\([^)]*\)).*/\1/p' "$src/debian/changelog")
  release=$(grep -o -m1 '<release version="[^"]*"' "$src"/packaging/*.metainfo.xml | cut -d'"' -f2)
  [ "$version" = "$changelog" ] && [ "$version" = "$release" ] ||
    { echo "versions differ: program $version, debian/changelog $changelog, metainfo $release"; exit 1; }
  ;;
libraries)
  # The package's dependencies come from the libraries the two programs link (dh_shlibdeps): the
  # README names each of them and no other (zlib comes in through libpng only).
  need readelf
  linked=$(readelf -d "$bin/retrace" "$bin/retrace-tool" | sed -n 's/.*NEEDED.*\[lib\([A-Za-z0-9_+]*\).*/\1/p' |
    grep -vx -e 'stdc++' -e m -e gcc_s -e c | sort -u)
  # A sanitizer build links otherwise (its runtimes, and libraries --as-needed would drop): it
  # is not what the package holds.
  if grep -qx -e asan -e ubsan -e tsan <<<"$linked"; then echo "a sanitizer build: not checked"; exit 0; fi
  said=$(tr '\n' ' ' <"$src/README.md" | grep -o 'the package depends on [^(]*' | head -1)
  [ -n "$said" ] || { echo "the README does not say what the package depends on"; exit 1; }
  for lib in $linked; do
    name=${lib%16}; name=${name%-2}
    grep -qi -- "$name" <<<"$said" || { echo "the programs link lib$lib, which the README does not name: $said"; exit 1; }
  done
  if grep -qw z <<<"$linked"; then echo "the programs link zlib directly: name it in the README"; exit 1; fi
  if grep -q zlib <<<"$said"; then echo "the README names zlib, which the programs do not link: $said"; exit 1; fi
  ;;
install)
  # An installation below a fresh prefix holds every file, and its retrace, started in an empty
  # folder, finds the installed content through XDG_DATA_DIRS.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cmake --install "$bin" --prefix "$work/p" >/dev/null
  for f in bin/retrace bin/retrace-tool share/retrace/vastel.dat share/retrace/vastsong.xm \
    share/man/man6/retrace.6 share/man/man1/retrace-tool.1 \
    share/applications/io.github.retrace.retrace.desktop share/metainfo/io.github.retrace.retrace.metainfo.xml \
    share/icons/hicolor/48x48/apps/retrace.png share/icons/hicolor/128x128/apps/retrace.png \
    share/icons/hicolor/256x256/apps/retrace.png share/icons/hicolor/scalable/apps/retrace.svg; do
    [ -s "$work/p/$f" ] || { echo "not installed: $f"; exit 1; }
  done
  for size in 48 128 256; do
    png=$work/p/share/icons/hicolor/${size}x${size}/apps/retrace.png
    # The PNG signature and header chunk, then the width and height as big-endian words.
    [ "$(od -An -tx1 -N16 "$png" | tr -d ' \n')" = 89504e470d0a1a0a0000000d49484452 ] &&
      [ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')" = " $size $size" ] ||
      { echo "the ${size}px icon is not a ${size}x${size} PNG"; exit 1; }
  done
  mkdir "$work/empty" "$work/home"
  cd "$work/empty"
  export XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$work/p/share RETRACE_NO_INSTALLED_DATA=1
  "$work/p/bin/retrace" --version | grep -qx "data: $work/p/share/retrace" || { echo "installed content not found"; exit 1; }
  status=0
  "$work/p/bin/retrace" --headless --keys 27@1 >/dev/null || status=$?
  [ $status -eq 255 ] || { echo "installed retrace: status $status, expected 255 after Esc"; exit 1; }
  ;;
*)
  echo "unknown check $check"
  exit 2
  ;;
esac
