#!/usr/bin/env bash
# fresh_display_test.sh <probe> <first display> <last display> <launches>: starts the probe on
# <launches> fresh virtual X displays (numbers from the range not in use), ten at a time, and
# passes when every one opened its window on the x11 driver. A fresh X server resets when its
# first client leaves, so a probe that lets go of the display and connects again can miss it.
# Launch i tries the displays first+i, first+i+launches, ... until it holds one: another X
# server (a second run of this test, a developer's own) may take a display between the look
# and the start, and the probe must never run on that server.
set -uo pipefail
probe=$1 first=$2 last=$3 launches=$4
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# Whether the X server with pid $2 holds display $1 and listens on it.
holds() {
  [ -S "/tmp/.X11-unix/X$1" ] && [ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" = "$2" ]
}

launch() {
  local slot=$1 display server
  for ((display = first + slot; display <= last; display += launches)); do
    [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
    Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp >"$results/$slot.xvfb" 2>&1 &
    server=$!
    # Ours once its lock names our server and its socket is there; taken when our server ended.
    for _ in $(seq 250); do
      kill -0 "$server" 2>/dev/null || break
      holds "$display" "$server" && break
      sleep 0.02
    done
    if holds "$display" "$server"; then
      DISPLAY=":$display" env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$probe" >"$results/$slot.out" 2>&1
      echo $? >"$results/$slot.status"
      echo "$display" >"$results/$slot.display"
      kill "$server"
      wait "$server" 2>/dev/null
      return
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
  echo "no free display for launch $slot in :$first-:$last" >"$results/$slot.out"
  echo 1 >"$results/$slot.status"
}

for ((slot = 0; slot < launches; slot++)); do
  launch "$slot" &
  (((slot + 1) % 10 == 0)) && wait
done
wait

failed=0
for status in "$results"/*.status; do
  slot=$(basename "$status" .status)
  if [ "$(cat "$status")" != 0 ] || [ "$(tail -n 1 "$results/$slot.out")" != x11 ]; then
    echo "display :$(cat "$results/$slot.display" 2>/dev/null): $(cat "$results/$slot.out")"
    failed=$((failed + 1))
  fi
done
echo "$((launches - failed)) of $launches launches opened the window"
[ "$failed" -eq 0 ]
