#!/usr/bin/env bash
# The widget program's CPU use with three widgets placed (a medium system
# widget, the today widget and the stay-awake widget) while the widget file
# is replaced the way the app publishes it (by a rename, at most once a
# minute: the widget feed's shortest interval between writes), with a home
# of its own on the offscreen platform; measured over ten minutes from the
# user and system ticks in /proc/<pid>/stat. Target: under 0.05 % of one core.
# OMBRELITH_BENCH_INTERVAL sets another interval in seconds (1 for a stress).
#
#   bash bench/widgets_cpu.sh [path/to/OmbrelithWidgets] [seconds]
set -euo pipefail

program=${1:-build-rel/OmbrelithWidgets/OmbrelithWidgets}
seconds=${2:-600}
interval=${OMBRELITH_BENCH_INTERVAL:-60}
settle=5
home=$(mktemp -d)
trap 'kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
support="$home/data/Ombrelith/Group/Library/Application Support"
mkdir -p "$support" "$home/config/Ombrelith"
cat >"$home/config/Ombrelith/widgets.json" <<'JSON'
{"widgets":[{"kind":"app.ombrelith.widget.system","family":"medium","x":0,"y":0},
{"kind":"app.ombrelith.widget.today","family":"medium","x":0,"y":200},
{"kind":"app.ombrelith.widget.stay-awake","family":"small","x":400,"y":0}]}
JSON
printf '{"token":"BENCH","stayAwake":false}' >"$support/controls.json"

publish() {
  local cpu=$1 stamp
  stamp=$(date -u +%Y-%m-%dT%H:%M:%SZ)
  printf '{"cpuHistory":[12,18,25,40,62,71,55,48,90,%s],"cpuPercent":%s,"memoryPressure":"normal","memoryTotalBytes":17179869184,"memoryUsedBytes":8589934592,"today":{"activeSeconds":7500,"dayStart":"%sT00:00:00Z","marks":[{"kind":"busy","start":"%sT09:00:00Z","end":"%sT10:00:00Z"}]},"topApps":[{"cpuPercent":%s,"memoryBytes":1073741824,"name":"Firefox"}],"updatedAt":"%s","version":1}' \
    "$cpu" "$cpu" "${stamp%%T*}" "${stamp%%T*}" "${stamp%%T*}" "$cpu" "$stamp" >"$support/.widget-snapshot.json.tmp"
  mv "$support/.widget-snapshot.json.tmp" "$support/widget-snapshot.json"
}
publish 10

env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$program" 2>"$home/log" &
pid=$!

ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

sleep "$settle"
start=$(ticks)
began=$(date +%s.%N)
writes=0
while awk -v b="$began" -v now="$(date +%s.%N)" -v s="$seconds" 'BEGIN { exit !(now - b < s) }'; do
  publish $((10 + writes % 80))
  writes=$((writes + 1))
  sleep "$interval"
done
end=$(ticks)
elapsed=$(awk -v b="$began" -v now="$(date +%s.%N)" 'BEGIN { print now - b }')
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$elapsed" -v w="$writes" \
  'BEGIN { printf "widget program CPU over %.0f s, %d writes, three widgets: %.4f %% of one core (%d ticks)\n", s, w, 100 * t / hz / s, t }'
