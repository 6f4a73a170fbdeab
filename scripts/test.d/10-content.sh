#!/usr/bin/env bash
# The shipped level set must pass the document checker (warnings are shown, only errors fail).
set -euo pipefail
cd "$(dirname "$0")/../.."
build/debug/pondle-check content
