#!/usr/bin/env bash
# Starts a script with the release build: run.sh [SCRIPT [ARGUMENT ...]]
# Without a script it starts the example game.
set -euo pipefail
cd "$(dirname "$0")/.."

script=${1:-examples/game.vds}
(($# == 0)) || shift
exec build/release/pimora "$script" "$@"
