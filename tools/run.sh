#!/usr/bin/env bash
# Starts a script with the release build: run.sh [SCRIPT [ARGUMENT ...]]
# Without a script it starts the example game; where there is no display, the game plays itself
# for a few seconds instead, and leaves its last picture beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# == 0)); then
  if [[ -z ${DISPLAY-} && -z ${WAYLAND_DISPLAY-} ]]; then
    echo "There is no display here, so the game plays itself for a few seconds;" \
      "its last picture goes to examples/lantern.bmp."
    exec build/release/pimora examples/game.vds unattended
  fi
  exec build/release/pimora examples/game.vds
fi
exec build/release/pimora "$@"
