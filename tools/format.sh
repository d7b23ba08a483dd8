#!/usr/bin/env bash
# Formats the files changed since HEAD; --all formats every file, --check only reports.
set -euo pipefail
cd "$(dirname "$0")/.."

patterns=('*.cpp' '*.h' '*.c')
action=(-i)
[[ ${1-} != --check ]] || action=(--dry-run --Werror)

{
  git ls-files --others --exclude-standard -- "${patterns[@]}"
  if (($#)); then
    git ls-files -- "${patterns[@]}"
  else
    git diff --name-only --diff-filter=d HEAD -- "${patterns[@]}"
  fi
} | xargs -r -P "$(nproc)" -n 16 clang-format "${action[@]}"
