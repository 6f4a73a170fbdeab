#!/usr/bin/env bash
# The documentation stays whole and current: every relative link in README.md, CONTRIBUTING.md, CHANGELOG.md and
# docs/*.md names a file of the checkout, and a link with #anchor a heading of that page (as the repository's web
# view spells heading anchors); the README stays short enough to read on two screens; and the operator's table of
# settings in docs/operating.md lists every setting of server/Settings.h with its default.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 scripts/lib/doc_links.py README.md CONTRIBUTING.md CHANGELOG.md docs/*.md
python3 scripts/lib/doc_settings.py server/Settings.h docs/operating.md
