#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program: the window on a
# desktop, otherwise the command-line program on the example log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/kermovanthile
fi
echo "No desktop found (DISPLAY is not set): running the command-line program on a copy of examples/contest.adi." >&2
work=$(mktemp -d)
cp examples/contest.adi "$work/"
exec build/kermovanthile-cli "$work/contest.adi"
