#!/usr/bin/env bash
# CI for the Windows build, under Wine: make windows (and an ffmpeg.exe for the recordings), then
#  - retrace-tool.exe assets writes the same two files as the Linux build,
#  - the whole-run CRC list holds for retrace.exe --headless,
#  - a window under Xvfb: the key "1" during the title, then the farewell and status 0; Esc 255,
#  - a .avi and a .mkv recording through ffmpeg.exe decode to the same frames as on Linux.
# The Linux programs it compares with come from $BUILD (default build), built here if missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD=${BUILD:-build}
WINDOWS_BUILD=${WINDOWS_BUILD:-build-windows}
JOBS=${JOBS:-$(nproc)}
export WINEPREFIX=$root/$WINDOWS_BUILD/wine WINEDEBUG=-all
# No sound device here: SDL's own silent driver keeps the window's audio path in use.
export SDL_AUDIODRIVER=dummy
failed=0
check() {
  local name=$1
  shift
  if "$@"; then echo "windows: $name: passed"; else echo "windows: $name: FAILED"; failed=1; fi
}

start=$SECONDS
make windows JOBS="$JOBS" BUILD="$BUILD" WINDOWS_BUILD="$WINDOWS_BUILD"
echo "windows: make windows took $((SECONDS - start)) s"
JOBS=$JOBS bash scripts/build-windows-deps.sh --ffmpeg "$WINDOWS_BUILD"
bash scripts/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target retrace retrace-tool retrace_content >/dev/null

win=$root/$WINDOWS_BUILD
zip=$(ls "$win"/retrace-*-windows-x86_64.zip)
work=$win/ci
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && unzip -q "$zip")
package=$(ls -d "$work"/retrace-*-windows-x86_64)
echo "windows: $(basename "$zip"), $(stat -c %s "$zip") bytes"

assets_match() {
  wine "$package/retrace-tool.exe" assets "$work/assets" >/dev/null &&
    cmp "$work/assets/vastel.dat" "$BUILD/data/vastel.dat" && cmp "$work/assets/vastsong.xm" "$BUILD/data/vastsong.xm"
}
check "retrace-tool.exe assets writes the Linux build's files" assets_match

check "whole-run CRC list" python3 tests/whole_run/whole_run.py --retrace "$package/retrace.exe" \
  --tool "$package/retrace-tool.exe" --list tests/whole_run/crcs.txt --runner wine --dump-files --jobs 3

# A window run of the package's retrace.exe (its data folder beside it): KEY is pressed in the
# window once it is there; the status is the program's, its standard output goes to OUT.
window_run() {
  local key=$1 out=$2 limit=$3
  # Wine's server keeps the display it started with: wait until the last one has gone.
  wineserver -w
  timeout "$limit" xvfb-run -a bash -c '
    wine "$1/retrace.exe" >"$2" 2>"$2.err" &
    program=$!
    id=$(timeout 60 xdotool search --sync --name "^retrace$" | head -n 1)
    sleep 2
    [ -n "$id" ] && xdotool key --window "$id" "$3"
    status=0
    wait $program || status=$?
    wineserver -w
    exit $status' _ "$package" "$out" "$key"
}
window_ends_with_farewell() {
  local status=0
  window_run 1 "$work/window.out" 300 || status=$?
  [ $status -eq 0 ] && grep -q 'VaRKO' "$work/window.out" && return 0
  echo "status $status"; cat "$work/window.out" "$work/window.out.err"
  return 1
}
window_esc_is_255() {
  local status=0
  window_run Escape "$work/esc.out" 120 || status=$?
  [ $status -eq 255 ] && return 0
  echo "status $status"; cat "$work/esc.out" "$work/esc.out.err"
  return 1
}
check "window: the key 1, the farewell and status 0" window_ends_with_farewell
check "window: Esc gives status 255" window_esc_is_255

# Recordings of the first five seconds by both builds, decoded by the system's ffmpeg; the
# Windows build finds ffmpeg.exe on its PATH.
export WINEPATH
WINEPATH=$(winepath -w "$win/deps/ffmpeg/bin")
same_frames() {
  local ext=$1
  wine "$package/retrace.exe" --headless --video "$work/windows.$ext" --end 0:05 >/dev/null 2>&1 &&
    "$BUILD/retrace" --headless --data "$BUILD/data" --video "$work/linux.$ext" --end 0:05 >/dev/null 2>&1 &&
    ffmpeg -v error -i "$work/windows.$ext" -map 0 -f framemd5 - >"$work/windows.$ext.md5" &&
    ffmpeg -v error -i "$work/linux.$ext" -map 0 -f framemd5 - >"$work/linux.$ext.md5" &&
    cmp "$work/windows.$ext.md5" "$work/linux.$ext.md5"
}
check ".avi recording decodes to the Linux build's frames" same_frames avi
check ".mkv recording decodes to the Linux build's frames" same_frames mkv

rm -rf "$work"
exit $failed
