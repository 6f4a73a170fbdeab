#!/usr/bin/env bash
# Builds the web bundle and measures it: file sizes (raw, gzip, brotli), the first start on loopback,
# emulated 4G and fast 3G (ms to the first drawn menu frame, bytes; medians), the files fetched twice, and
# the frame rate at device scale 1 and 3 side by side, during play and with a panel open (docs/tools.md has
# the details). Usage: scripts/measure-web.sh [seconds per frame-rate case, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/measure-web.sh [SECONDS]
Builds the web bundle and prints, as JSON: each site file's sizes (raw, gzip, brotli); the first start from an
empty cache on loopback, emulated 4G and fast 3G (ms to the first menu frame, bytes; medians); the files fetched
twice; the frame rate at device scale 1 and 3 for SECONDS per case (default 10)."
cli_parse "$@"
set -- "${cli_args[@]}"
[ $# -le 1 ] || cli_error "one argument at most: SECONDS"
[[ "${1:-}" != -* ]] || cli_error "unknown option: $1"
[ $# = 0 ] || [[ "$1" =~ ^[0-9]+$ && "$1" -gt 0 ]] || cli_error "SECONDS is a whole number above 0: $1"
source scripts/lib/node.sh
require_node
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
node frontends/web/measure.mjs "${1:-10}"
