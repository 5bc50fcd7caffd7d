#!/bin/sh
# CTest's entry to the page's browser tests: skipped (77) when node is missing.
command -v node >/dev/null 2>&1 || { echo "node is not on PATH: the page's browser tests are skipped"; exit 77; }
exec node "$(dirname "$0")/run.mjs" "$@"
