#!/usr/bin/env bash
# The web module stays within its size budget: builds the web preset (a no-op after the browser tests' stage),
# prints the module's raw, gzip and brotli sizes, and fails when the brotli copy, what a first visit downloads,
# is larger than frontends/web/module-budget.txt allows.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh --test
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
python3 scripts/lib/module_size.py build/web/site frontends/web/module-budget.txt
