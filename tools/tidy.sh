#!/usr/bin/env bash
# Runs clang-tidy over the engine's sources: tidy.sh BUILD_DIR
# With TIDY_SINCE set to a revision, only over those changed since then.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -n ${TIDY_SINCE-} ]]; then
  git diff --name-only --diff-filter=d "$TIDY_SINCE" -- 'src/*.cpp'
else
  git ls-files 'src/*.cpp'
fi | xargs -r -P "$(nproc)" -n 4 clang-tidy --quiet -p "$1" 2> >(grep -v ' generated\.$' >&2)
