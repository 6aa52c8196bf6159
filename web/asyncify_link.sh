#!/usr/bin/env bash
# Runs a link of the browser program (the link command is the arguments). The optimiser inlines
# many of the functions listed for ASYNCIFY_REMOVE into their one caller before ASYNCIFY sees
# them (about half of them), and binaryen says so for each: those lines are left out, everything
# else the link says is passed on. When hardly any name of the list is found in the program,
# the names no longer match the program's (a new compiler, say), and the link fails instead of
# leaving every function instrumented unnoticed.
set -uo pipefail
list=""
for argument in "$@"; do
  case "$argument" in
    -sASYNCIFY_REMOVE=@*) list="${argument#-sASYNCIFY_REMOVE=@}" ;;
  esac
done
said="$(mktemp)"
trap 'rm -f "$said"' EXIT
"$@" 2>"$said"
status=$?
missing_pattern='^warning: Asyncify removelist contained a non-(existing function name|matching pattern): '
grep -v -E "$missing_pattern" "$said" >&2
if [ "$status" -eq 0 ] && [ -n "$list" ]; then
  listed=$(grep -c . "$list")
  missing=$(grep -c -E "$missing_pattern" "$said")
  if [ $((4 * (listed - missing))) -lt "$listed" ]; then
    echo "asyncify_link.sh: $missing of the $listed functions of $list are not in the program:" \
      "the names no longer match it" >&2
    exit 1
  fi
fi
exit "$status"
