#!/usr/bin/env bash
# The start-up's threads under ThreadSanitizer: the remote configuration completes on a worker thread
# while frames run, and the documents reach the main thread only through the completion flag; replays
# played on several threads at once share nothing; the server records games on the simulator and verifies
# them on its worker threads while it answers requests.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PONDLE_JOBS:-$(nproc)}
echo "== tsan: configure and build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target pondle_tests pondle_server_tests
echo "== tsan: start-up and replay tests"
# Sanitizer reports fail the run; halt_on_error keeps the first report readable.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
./build/tsan/pondle_tests --gtest_filter='Replay.GamesPlayedInThreads*:Threads.*:Startup.*:StartupOrder.*:Visit.*:RemoteConfig*:DirectoryAndHttp/*:HttpDocuments.*'
echo "== tsan: the server's replay tests"
./build/tsan/server/pondle_server_tests --gtest_filter='Engines/ReplayRuns.*'
