#!/bin/sh
# Compiler launcher for sources that are checked but never linked: runs the
# compile command with -fsyntax-only (the whole front end, templates
# instantiated, no code generated) and leaves an empty object file where the
# command names one, so the build tool counts the step as done.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit
[ -z "$out" ] || : >"$out"
