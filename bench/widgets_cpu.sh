#!/usr/bin/env bash
# The widget program's CPU use with three widgets placed (a medium system
# widget, the today widget and the stay-awake widget) while the widget file
# is replaced once a second, as the app publishes it, with a home of its own
# on the offscreen platform; measured over ten minutes from the user and
# system ticks in /proc/<pid>/stat. Target: under 0.05 % of one core.
#
#   bash bench/widgets_cpu.sh [path/to/OmbrelithWidgets] [seconds]
set -euo pipefail

program=${1:-build-rel/OmbrelithWidgets/OmbrelithWidgets}
seconds=${2:-600}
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
for ((i = 0; i < seconds; i++)); do
  publish $((10 + i % 80))
  sleep 1
done
end=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "widget program CPU over %d s of publishing, three widgets: %.4f %% of one core (%d ticks)\n", s, 100 * t / hz / s, t }'
