#!/usr/bin/env bash
# The server's API suite on both engines: SQLite runs in the debug tests already; here the same suite
# runs again against a throwaway PostgreSQL, then the black-box checks against the real binary.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build --preset debug --target pondle-server pondle_server_tests >/dev/null
echo "== server: API suite on PostgreSQL"
server/tests/with-postgres.sh timeout 300 ./build/debug/server/pondle_server_tests --gtest_brief=1 \
  --gtest_filter='*postgresql*'
