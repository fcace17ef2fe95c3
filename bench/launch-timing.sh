# Sourced by the launch benchmarks: times launches of the app until its log
# shows a line. Needs `display` (a running X server's number) and `work` (a
# scratch folder); sets `pid` to the running app's process while a launch
# runs, and leaves the times in milliseconds in `launchTimes`.
#
#   timedLaunches <mark> <what is timed> <runs> <deadline s> <program> [args...]

pid=
launchTimes=()

stopApp() {
  [[ -n $pid ]] && { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  pid=
}

# Whether the app has logged `mark` yet, wherever its log goes.
launchLogged() {
  local mark=$1 log=$2
  if [[ -S /run/systemd/journal/socket ]]; then
    journalctl --no-pager -o cat "_PID=$pid" 2>/dev/null | grep -q "$mark"
  else
    grep -q "$mark" "$log"
  fi
}

timedLaunches() {
  local mark=$1 what=$2 runs=$3 deadline=$4 program=$5
  shift 5
  local run home start shown ms
  launchTimes=()
  for run in $(seq "$runs"); do
    home="$work/home$run"
    mkdir -p -m 700 "$home/run"
    start=$(date +%s%N)
    env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
      XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" LC_ALL=C.UTF-8 \
      DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" "$@" 2>"$home/log" &
    pid=$!
    shown=
    while (($(date +%s%N) - start < deadline * 1000000000)); do
      if launchLogged "$mark" "$home/log"; then
        shown=$(date +%s%N)
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    if [[ -z $shown ]]; then
      echo "run $run: no \"$mark\" within ${deadline} s; the app's log:" >&2
      cat "$home/log" >&2
      return 1
    fi
    ms=$(((shown - start) / 1000000))
    echo "run $run: $what after $ms ms"
    launchTimes+=("$ms")
    stopApp
  done
}
