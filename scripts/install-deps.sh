#!/usr/bin/env bash
# Installs the Debian packages a command of this project needs, by profile:
#   --play  playing (scripts/play.sh): the compilers, Emscripten and Node.js for the web build, Python for the
#           site server, and the libraries the headless tools and the game's server build against
#   --test  everything (the default; scripts/test.sh): the play profile plus GoogleTest, Google Benchmark,
#           clang-format, clang with its fuzzing runtime, a PostgreSQL and a Redis server, Chromium and npm for
#           the browser tests, nginx and systemd for checking deploy/. (--web, the browser build's old profile,
#           means --test.)
# The browser tests also need Node.js 20 or newer, which Debian 12 does not carry: --test says so in one line.
set -euo pipefail
source "$(dirname "$0")/lib/cli.sh"
usage="Usage: bash scripts/install-deps.sh [--play | --test]
Installs the Debian packages (apt-get, with sudo when not root) that playing (--play) or building and running
every test (--test, the default) needs; what is installed already is left alone."
cli_parse "$@"
set -- "${cli_args[@]}"
profile=test
case "${1:-}" in
  "" | --test | --web) ;;
  --play) profile=play ;;
  *) cli_error "unknown option: $1" ;;
esac
[ $# -le 1 ] || cli_error "one profile at most"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(cmake ninja-build g++ pkg-config python3 brotli emscripten
          nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev libcli11-dev libpng-dev zlib1g-dev
          libpq-dev libssl-dev libboost-dev libhiredis-dev libicu-dev)
# Machines may carry a newer Node.js (with its own npm) than Debian's, which conflicts with Debian's npm.
command -v node >/dev/null || packages+=(nodejs)
if [ "$profile" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format clang libclang-rt-14-dev postgresql chromium
             nginx libnginx-mod-http-brotli-static openssl systemd curl redis-server sqlite3 wrk
             # the browser tests show the game in Japanese: Debian's chromium needs a face with its glyphs
             fonts-noto-cjk)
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
if [ "$profile" = test ]; then
  source "$(dirname "$0")/lib/node.sh"
  node_is_new_enough || echo "install-deps.sh: warning: $(node_advice)" >&2
fi
exit 0
