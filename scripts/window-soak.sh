#!/usr/bin/env bash
# Whole window runs as a restless user makes them: under Xvfb with SDL's dummy audio, about 300
# window resizes, F1, F12 and Alt+Enter, and 20 jumps and pauses at random moments; each run's
# trace must replay with status 0. Usage: scripts/window-soak.sh RUNS OUT-FOLDER [PARALLEL]
# (run it under a load, e.g. ../shared/tools/under-load.sh scripts/window-soak.sh 10 /tmp/soak 5).
set -u
runs=${1:?runs}; out=${2:?folder}; parallel=${3:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$here/${BUILD:-build}
mkdir -p "$out"
one() {
  local n=$1 d="$out/run-$1"
  rm -rf "$d"; mkdir -p "$d"
  cat >"$d/user.sh" <<INNER
cd '$d'
'$bin/retrace' --data '$bin/data' --trace trace.txt >stdout.txt 2>stderr.txt &
pid=\$!
id=\$(xdotool search --sync --name '^retrace\$' | head -1)
RANDOM=$n
jumps=0; i=0
while kill -0 \$pid 2>/dev/null; do
  i=\$((i + 1))
  case \$((RANDOM % 10)) in
    0|1|2|3|4|5) xdotool windowsize \$id \$((200 + RANDOM % 1200)) \$((150 + RANDOM % 800)) ;;
    6) xdotool key --window \$id F1 ;;
    7) [ \$((RANDOM % 4)) -eq 0 ] && xdotool key --window \$id F12 ;;
    8) [ \$((RANDOM % 4)) -eq 0 ] && xdotool key --window \$id alt+Return ;;
    9) if [ \$jumps -lt 20 ]; then
         jumps=\$((jumps + 1))
         case \$((RANDOM % 5)) in 0) k=Left ;; 1) k=Right ;; 2) k=Next ;; 3) k=space ;; *) k=Prior ;; esac
         xdotool key --window \$id \$k
         [ \$k = space ] && { sleep 0.\$((RANDOM % 9)); xdotool key --window \$id space; }
       fi ;;
  esac
  sleep 0.\$((RANDOM % 9 + 1))
  [ \$i -gt 2000 ] && break
done
wait \$pid; echo \$? >status.txt
INNER
  SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software timeout -s KILL 900 xvfb-run -a bash "$d/user.sh" >/dev/null 2>&1
  local status; status=$(cat "$d/status.txt" 2>/dev/null || echo none)
  (cd "$d" && "$bin/retrace" --replay trace.txt --data "$bin/data" >/dev/null 2>replay.txt); local replay=$?
  echo "run $n: status $status, replay $replay: $(tail -1 "$d/replay.txt")"
}
for n in $(seq 1 "$runs"); do
  one "$n" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
done
wait
