#!/usr/bin/env bash
# Installs the Debian packages the native build, the tests and the benchmarks need.
# Usage: scripts/install-deps.sh [--web]   (--web adds Emscripten, Chromium and Node for the browser build)
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libsqlite3-dev libgtest-dev libgmock-dev
          libbenchmark-dev libcpp-httplib-dev clang-format python3
          clang libclang-rt-14-dev postgresql libpq-dev libpng-dev zlib1g-dev brotli libssl-dev libcli11-dev
          libboost-dev nginx libnginx-mod-http-brotli-static openssl systemd)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten chromium)
  # Machines may carry a newer Node.js (with its own npm) than Debian's, which conflicts with Debian's npm.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
