#!/usr/bin/env bash
# fresh_display_test.sh <probe> <first display> <last display> <launches>: starts the probe on
# <launches> fresh virtual X displays (numbers from the range not in use), ten at a time, and
# passes when every one opened its window on the x11 driver. A fresh X server resets when its
# first client leaves, so a probe that lets go of the display and connects again can miss it.
set -uo pipefail
probe=$1 first=$2 last=$3 launches=$4
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

launch() {
  local display=$1 server
  Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp >"$results/$display.xvfb" 2>&1 &
  server=$!
  for _ in $(seq 250); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.02; done
  DISPLAY=":$display" env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$probe" >"$results/$display.out" 2>&1
  echo $? >"$results/$display.status"
  kill "$server"
  wait "$server" 2>/dev/null
}

started=0
for ((display = first; display <= last && started < launches; display++)); do
  [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
  launch "$display" &
  started=$((started + 1))
  ((started % 10 == 0)) && wait
done
wait
[ "$started" -eq "$launches" ] || { echo "only $started free displays in :$first-:$last"; exit 1; }

failed=0
for status in "$results"/*.status; do
  display=$(basename "$status" .status)
  if [ "$(cat "$status")" != 0 ] || [ "$(tail -n 1 "$results/$display.out")" != x11 ]; then
    echo "display :$display: $(cat "$results/$display.out")"
    failed=$((failed + 1))
  fi
done
echo "$((launches - failed)) of $launches launches opened the window"
[ "$failed" -eq 0 ]
