#!/usr/bin/env bash
# The shipped level set must pass the document checker (warnings are shown, only errors fail), and the players'
# text catalogues the catalogue checker: every language holds English's ids with English's placeholders, and every
# id the code uses is in English.
set -euo pipefail
cd "$(dirname "$0")/../.."
build/debug/pondle-check content
build/debug/pondle-check --texts texts --sources src
