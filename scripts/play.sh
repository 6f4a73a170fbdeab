#!/usr/bin/env bash
# Plays Pondle. Until the web build is served, this runs the headless simulator through a short demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pondle-sim
printf '%s\n' '{"cmd":"step","frames":120}' '{"cmd":"state"}' '{"cmd":"quit"}' | ./build/release/pondle-sim --content content
