#!/usr/bin/env bash
# The app's resident memory with the main window open while it samples the
# machine live: started under a private X server (Xvfb on a free display
# number) with a home of its own, the window shown at launch, then VmRSS read
# from /proc/<pid>/status every 30 s for 10 minutes.
# Targets: under 150 MB throughout, and flat from minute 5 to minute 10,
# "flat" meaning the highest reading of that stretch is less than 2 MB above
# the reading at minute 5.
#
#   bash bench/app_memory.sh [path/to/Ombrelith] [minutes] [seconds between readings]
set -euo pipefail

program=${1:-build-rel/Ombrelith/Ombrelith}
minutes=${2:-10}
every=${3:-30}
limitKB=$((150 * 1024))
flatKB=$((2 * 1024))

command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/install-deps)" >&2; exit 2; }
[[ -x $program ]] || { echo "no program at $program (build the Release Ombrelith first)" >&2; exit 2; }

source "$(dirname "$0")/free-x-display.sh"

home=$(mktemp -d)
pid=
xpid=
cleanup() {
  [[ -n $pid ]] && { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [[ -n $xpid ]] && { kill -TERM "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -m 700 "$home/run"

Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not start on :$display" >&2; cat "$home/xvfb.log" >&2; exit 2; }

# No --background: the main window opens at launch.
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" LC_ALL=C.UTF-8 \
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" 2>"$home/log" &
pid=$!

rssKB() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

readings=$((minutes * 60 / every))
middle=$((readings / 2))
declare -a series
printf '%6s  %8s\n' "second" "VmRSS MB"
for i in $(seq 0 "$readings"); do
  ((i == 0)) || sleep "$every"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the app ended early; its log:" >&2
    cat "$home/log" >&2
    exit 1
  fi
  series[i]=$(rssKB)
  awk -v s="$((i * every))" -v kb="${series[i]}" 'BEGIN { printf "%6d  %8.1f\n", s, kb / 1024 }'
done

peak=0
for kb in "${series[@]}"; do ((kb > peak)) && peak=$kb; done
late=0
for i in $(seq "$middle" "$readings"); do ((series[i] > late)) && late=${series[i]}; done
growth=$((late - series[middle]))
ok=true
awk -v p="$peak" -v l="$limitKB" 'BEGIN { printf "peak: %.1f MB (limit %.0f MB)\n", p / 1024, l / 1024 }'
awk -v g="$growth" -v m="$((middle * every / 60))" -v e="$minutes" -v f="$flatKB" \
  'BEGIN { printf "growth from minute %d to %d: %+.1f MB (flat: under %.0f MB)\n", m, e, g / 1024, f / 1024 }'
((peak < limitKB)) || ok=false
((growth < flatKB)) || ok=false
if $ok; then echo "memory: within the targets"; else echo "memory: OVER the targets"; exit 1; fi
