#!/usr/bin/env bash
# The long reliability campaign, outside CI: the fault sweep at every file
# operation, 200 kills of a 30000-word run, 50 rounds of two runs at once,
# 100 files swapped during runs and 100 breaks of each kind of install,
# and 10 million executions of each fuzz target. Prints the figures that
# docs/RELIABILITY.md records.
#
#   tests/reliability/campaign.sh BUILD_DIR [FUZZ_RUNS]
#
# BUILD_DIR is a configured and built tree (ASan or not) of this source.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: $0 BUILD_DIR [FUZZ_RUNS]}"
fuzz_runs="${2:-10000000}"
export LXV_BIN_DIR="$build/bin"

echo "== faults at every file operation"
LXV_FULL_SWEEP=1 "$build/bin/fault_sweep_test" | grep 'figures\|OK\|FAILED'
"$build/bin/install_sweep_test" | grep 'figures\|OK\|FAILED'
echo "== kill -9 of the real program"
LXV_KILL_POINTS=200 LXV_KILL_WORDS=30000 "$build/bin/kill_test" |
  grep 'figures\|OK\|FAILED'
echo "== two runs at once"
LXV_CONCURRENT_ROUNDS=50 "$build/bin/concurrent_test" | grep 'figures\|OK\|FAILED'
echo "== files replaced underneath, breaks during an install, low memory"
LXV_SWAP_ROUNDS=100 "$build/bin/replaced_file_test" | grep 'figures\|OK\|FAILED'
LXV_BREAK_ROUNDS=100 "$build/bin/install_break_test" | grep 'figures\|OK\|FAILED'
"$build/bin/low_memory_test" | grep 'figures\|OK\|FAILED\|SKIPPED'
echo "== bad input"
"$build/bin/bad_input_test" | grep 'figures\|OK\|FAILED\|SKIPPED'
echo "== fuzzing"
"$here/../../fuzz/run_campaign" --runs "$fuzz_runs" --jobs 2
