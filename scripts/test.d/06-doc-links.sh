#!/usr/bin/env bash
# The documentation's relative links lead somewhere: every link in README.md, CONTRIBUTING.md, CHANGELOG.md and
# docs/*.md that is not a web address names a file of the checkout, and a link with #anchor names a heading of
# that page (as the repository's web view spells heading anchors). The README stays short enough to read on
# two screens; what is longer belongs in docs/.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 scripts/lib/doc_links.py README.md CONTRIBUTING.md CHANGELOG.md docs/*.md
