#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the example log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
work=$(mktemp -d)
cp examples/contest.adi "$work/"
exec build/kermovanthile-cli "$work/contest.adi"
