#!/usr/bin/env bash
# What the window costs in real time with no GPU: 30 s of the demonstration under Xvfb (SDL's
# dummy audio, --scale 3, Esc at 30 s), its processor time as a share of one core and its peak
# memory, beside ffplay showing the demonstration's own 960x600 capture on the same display;
# then the pacing figures of the run's --frame-log. Xvfb has no vertical blank: the pacing
# figures measure the program's own refresh timer.
#   bench/window-cost.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
work=$(mktemp -d)
for n in $(seq 90 140); do [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=":$n" SDL_AUDIODRIVER=dummy

# measure LABEL WINDOW_NAME KEY COMMAND...: runs COMMAND, sends KEY to its window after
# $seconds s, prints its share of one core and its peak memory.
measure() {
  local label=$1 name=$2 key=$3
  shift 3
  (sleep "$seconds"; xdotool search --name "$name" key --window %1 "$key" >/dev/null 2>&1 || true) &
  /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" "$@" >/dev/null 2>&1 || true
  read -r wall user sys rss < <(tail -n 1 "$work/time.txt")
  awk -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v n="$label" \
    'BEGIN { printf "%-8s %6.1f %% of one core  %6.1f MB peak  (%.1f s)\n", n, 100 * (u + s) / w, m / 1024, w }'
}

cd "$build/data"
echo "capturing ${seconds} s at 960x600 for ffplay..."
"$build/retrace" --headless --scale 3 --keys "27@$seconds" --video "$work/capture.mp4" >/dev/null 2>&1 || true

measure retrace '^retrace$' Escape "$build/retrace" --scale 3 --frame-log "$work/frames.txt"
measure ffplay 'capture' q ffplay -autoexit -loglevel error "$work/capture.mp4"
echo "pacing (Xvfb, the program's own refresh timer):"
"$build/bench/frame_log_stats" "$work/frames.txt"
