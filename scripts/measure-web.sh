#!/usr/bin/env bash
# Builds the web bundle and measures it: size (raw and gzipped), time to the first drawn menu frame, and
# per-frame times of the game's frame function and of drawing over 20 s of play, with and without 4x CPU
# throttling. Usage: scripts/measure-web.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
node frontends/web/measure.mjs "${1:-20}"
