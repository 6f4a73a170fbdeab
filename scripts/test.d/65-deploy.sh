#!/usr/bin/env bash
# The deployment as an operator runs it: deploy/check.sh --live serves the built site through the documented
# nginx site in front of a real pondle-server, on 127.0.0.1 only: a phone-sized Chromium page signs in
# through /v1/ and has its game ranked, and one address's slow sockets and flood leave another's requests
# served. Builds what it serves (the web preset, the debug server) when an earlier stage has not.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --test >/dev/null
source scripts/lib/node.sh
require_node
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
cmake --preset debug >/dev/null
cmake --build --preset debug --target pondle-server -j "$(nproc)" >/dev/null
# playwright-core only drives the browser: it downloads none
[ -d node_modules/playwright-core ] || PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
echo "== deploy: the deployment files (nginx -t, systemd-analyze verify), then the built site run behind nginx"
timeout 240 bash deploy/check.sh --live build/debug/server/pondle-server
