# Sourced by the benchmarks that run the app on a private X server: sets
# `display` to the first display number no X server holds, or exits.
display=
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=$n
    break
  fi
done
[[ -n $display ]] || { echo "no free display number" >&2; exit 2; }
