#!/usr/bin/env bash
# The start-up's threads under ThreadSanitizer: the remote configuration completes on a worker thread
# while frames run, and the documents reach the main thread only through the completion flag; replays
# played on several threads at once share nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PONDLE_JOBS:-$(nproc)}
echo "== tsan: configure and build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target pondle_tests
echo "== tsan: start-up and replay tests"
# Sanitizer reports fail the run; halt_on_error keeps the first report readable.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ./build/tsan/pondle_tests --gtest_filter='Replay.GamesPlayedInThreads*:Threads.*:Startup.*:StartupOrder.*:Visit.*:RemoteConfig*:DirectoryAndHttp/*:HttpRemoteConfig.*'
