#!/usr/bin/env bash
# The README's play command: `bash scripts/play.sh` in a copy of the checkout's tracked files, with a phone
# signing in through it, then stopped as a user stops it (tests/play/). It brings this checkout's web and
# debug trees up to date and lends them to the copy, so nothing is built twice.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --test
source scripts/lib/node.sh
require_node
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
cmake --preset debug >/dev/null
cmake --build --preset debug --target pondle-server -j "$(nproc)"
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
PONDLE_PLAY_TREES=$PWD/build node --test --test-concurrency=1 tests/play/
