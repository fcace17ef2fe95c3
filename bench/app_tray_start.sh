#!/usr/bin/env bash
# The time from launching the app to its tray item being shown: a private X
# server (Xvfb on a free display number) with a tray host on it (trayer, from
# `scripts/install-deps --bench-tools`), the app started in the background
# with a home of its own, and the time taken until its log says "tray item
# shown". The log is the program's standard error, or the journal when the
# machine has one. Target: within 1 s. Runs `runs` launches and prints each,
# then the slowest.
#
#   bash bench/app_tray_start.sh [path/to/Ombrelith] [runs]
set -euo pipefail

program=${1:-build-rel/Ombrelith/Ombrelith}
runs=${2:-5}
limitMS=1000
deadline=20

command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps)" >&2; exit 2; }
command -v trayer >/dev/null || { echo "no tray host: scripts/install-deps --bench-tools adds trayer" >&2; exit 2; }
[[ -x $program ]] || { echo "no program at $program (build the Release Ombrelith first)" >&2; exit 2; }

source "$(dirname "$0")/free-x-display.sh"

work=$(mktemp -d)
pid=
xpid=
traypid=
stopApp() {
  [[ -n $pid ]] && { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  pid=
}
cleanup() {
  stopApp
  [[ -n $traypid ]] && { kill -TERM "$traypid" 2>/dev/null || true; wait "$traypid" 2>/dev/null || true; }
  [[ -n $xpid ]] && { kill -TERM "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not start on :$display" >&2; exit 2; }
DISPLAY=":$display" trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
traypid=$!
sleep 1

# Whether the app has logged the line yet, wherever its log goes.
logged() {
  if [[ -S /run/systemd/journal/socket ]]; then
    journalctl --no-pager -o cat "_PID=$pid" 2>/dev/null | grep -q "tray item shown"
  else
    grep -q "tray item shown" "$1"
  fi
}

slowest=0
for run in $(seq "$runs"); do
  home="$work/home$run"
  mkdir -p -m 700 "$home/run"
  start=$(date +%s%N)
  env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" LC_ALL=C.UTF-8 \
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" --background 2>"$home/log" &
  pid=$!
  shown=
  while (($(date +%s%N) - start < deadline * 1000000000)); do
    if logged "$home/log"; then
      shown=$(date +%s%N)
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  if [[ -z $shown ]]; then
    echo "run $run: no \"tray item shown\" within ${deadline} s; the app's log:" >&2
    cat "$home/log" >&2
    exit 1
  fi
  ms=$(((shown - start) / 1000000))
  echo "run $run: tray item shown after $ms ms"
  ((ms > slowest)) && slowest=$ms
  stopApp
done
echo "slowest: $slowest ms (target: within $limitMS ms)"
((slowest <= limitMS))
