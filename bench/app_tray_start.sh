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
source "$(dirname "$0")/launch-timing.sh"

work=$(mktemp -d)
xpid=
traypid=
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

timedLaunches "tray item shown" "tray item shown" "$runs" "$deadline" "$program" --background
slowest=0
for ms in "${launchTimes[@]}"; do
  if ((ms > slowest)); then slowest=$ms; fi
done
echo "slowest: $slowest ms (target: within $limitMS ms)"
((slowest <= limitMS))
