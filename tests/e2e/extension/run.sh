#!/bin/sh
# CTest's entry to the extension's browser test: skipped (77) when node or chromium is missing.
command -v node >/dev/null 2>&1 || { echo "node is not on PATH: the extension's test is skipped"; exit 77; }
exec node "${0%/*}/run.mjs" "$@"
