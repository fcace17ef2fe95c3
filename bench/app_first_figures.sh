#!/usr/bin/env bash
# The time from launching the app to its main window showing live figures: a
# private X server (Xvfb on a free display number), the app started with its
# main window shown at launch (the default: no --background, no stored
# "showsWindowAtLaunch" false) and a home of its own, opened on a metric page
# (the page is a launch argument, "cpu" unless told), and the time taken until
# its log says "first live figures shown". The log is the program's standard
# error, or the journal when the machine has one. Target: within 1 s. Runs
# `runs` launches, prints each, then the median and the slowest.
#
#   bash bench/app_first_figures.sh [path/to/Ombrelith] [runs] [page]
set -euo pipefail

program=${1:-build-rel/Ombrelith/Ombrelith}
runs=${2:-5}
page=${3:-cpu}
limitMS=1000
deadline=20
mark="first live figures shown"

command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps)" >&2; exit 2; }
[[ -x $program ]] || { echo "no program at $program (build the Release Ombrelith first)" >&2; exit 2; }
((runs >= 1)) || { echo "runs must be 1 or more" >&2; exit 2; }

source "$(dirname "$0")/free-x-display.sh"
source "$(dirname "$0")/launch-timing.sh"

work=$(mktemp -d)
xpid=
cleanup() {
  stopApp
  [[ -n $xpid ]] && { kill -TERM "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: the server keeps its state between launches. Without it every
# launch, as the server's only client, would wait on the server setting itself
# up anew (its keyboard map is compiled for the first client), which a
# desktop session has long done before an app starts.
Xvfb ":$display" -noreset -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not start on :$display" >&2; exit 2; }
# A first client pays the server's own start-up before the timed launches.
if command -v xdpyinfo >/dev/null; then
  DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 || true
fi
sleep 1

timedLaunches "$mark" "live figures shown" "$runs" "$deadline" "$program" -navigation.lastSidebarItem "$page"
times=("${launchTimes[@]}")
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
count=${#sorted[@]}
if ((count % 2)); then
  median=${sorted[count / 2]}
else
  median=$(((sorted[count / 2 - 1] + sorted[count / 2]) / 2))
fi
slowest=${sorted[count - 1]}
echo "median: $median ms, slowest: $slowest ms (target: within $limitMS ms)"
((slowest <= limitMS))
