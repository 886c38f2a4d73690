#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc 2>/dev/null || echo 2)"
exe=build/windows/apps/vantrel/Vantrel.exe
exec scripts/wine-session wine "$exe" -version "$@"
