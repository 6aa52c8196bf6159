#!/usr/bin/env bash
# Runs a link of the browser program (the link command is the arguments). The optimiser inlines
# some of the functions listed for ASYNCIFY_REMOVE before ASYNCIFY sees them, and binaryen says
# so for each: those lines are left out, everything else the link says is passed on.
set -o pipefail
{ "$@" 2>&1 1>&3 |
  { grep -v -E '^warning: Asyncify removelist contained a non-(existing function name|matching pattern): ' || true; } \
    >&2; } 3>&1
