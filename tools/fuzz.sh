#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: fuzz.sh BUILD_DIR SECONDS
# A target starts from fuzz/seeds/<name>/ where that exists. Findings are left in BUILD_DIR/findings.
set -euo pipefail

run_target() {
  local build=$1 seconds=$2 target=$3
  local name
  name=$(basename "$target" _fuzzer)
  local corpora=("$build/corpus/$name")
  mkdir -p "${corpora[0]}" "$build/findings"
  [[ ! -d fuzz/seeds/$name ]] || corpora+=("fuzz/seeds/$name")

  if "$target" -max_total_time="$seconds" -timeout=25 -artifact_prefix="$build/findings/$name-" \
    "${corpora[@]}" >"$build/$name.log" 2>&1; then
    echo "$name: clean"
  else
    echo "$name: FINDING, see $build/$name.log"
    return 1
  fi
}
export -f run_target

printf '%s\n' "$1"/fuzz/*_fuzzer | xargs -P "$(nproc)" -n 1 bash -c 'run_target "$@"' _ "$1" "$2"
