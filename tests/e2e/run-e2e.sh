#!/usr/bin/env bash
# Runs the end-to-end driver in the project's private Wine prefix, on its X display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env"
tarnwerk_wine_ready
exec python3 "$(dirname "${BASH_SOURCE[0]}")/e2e.py" "$@"
