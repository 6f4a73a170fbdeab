#!/usr/bin/env bash
# Browser tests of the playable build: installs Emscripten and Chromium, builds the web preset, then runs
# the game in Debian's Chromium held as a phone (and as a desktop). Screenshots: build/web-test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --test
source scripts/lib/node.sh
require_node
export NODE_PATH=/usr/share/nodejs
echo "== web: configure and build"
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
echo "== web: the native replay tools the browser tests compare with"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target pondle-sim pondle-replay
# the game's server for the two-phone test (built by test.sh's debug build; this only makes sure)
cmake --preset debug >/dev/null
cmake --build --preset debug --target pondle-server -j "$(nproc)"
echo "== web: browser tests"
# playwright-core only drives the browser: it downloads none
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
rm -rf build/web-test-artifacts
node --test --test-concurrency=1 tests/web/
