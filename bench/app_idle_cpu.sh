#!/usr/bin/env bash
# The app's CPU use while idle: started in the background (no window, so it
# samples at the idle 10 s cadence) with a home of its own on the offscreen
# platform, left to settle, then measured over a minute from the user and
# system ticks in /proc/<pid>/stat. Target: under 0.25 % of one core.
#
#   bash bench/app_idle_cpu.sh [path/to/Ombrelith] [seconds]
set -euo pipefail

program=${1:-build-rel/Ombrelith/Ombrelith}
# Further launch arguments, e.g. "-simulatedData true" to leave the sampler out.
read -r -a extra <<<"${OMBRELITH_BENCH_ARGS:-}"
seconds=${2:-60}
settle=15
home=$(mktemp -d)
trap 'kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"

env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$program" --background "${extra[@]}" 2>"$home/log" &
pid=$!

# Fields 14 and 15 of stat (after the parenthesised name): utime, stime.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

sleep "$settle"
start=$(ticks)
sleep "$seconds"
end=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t="$((end - start))" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.3f %% of one core over %d s (%d ticks at %d Hz)\n", 100 * t / hz / s, s, t, hz }'
