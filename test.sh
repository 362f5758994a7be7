#!/usr/bin/env bash
# Configures, builds and runs every test twice: a build with warnings as
# errors, and a build under AddressSanitizer + UndefinedBehaviorSanitizer.
# The last line counts the tests of both builds; a test that skipped itself
# (a device or program missing here) is counted as skipped, not passed.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
total=0
skipped=0
for preset in default asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  log="build/$preset/ctest.log"
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
  skips=$(grep -c '(Skipped)$' "$log" || true)
  total=$((total + ${count:-0} - ${skips:-0}))
  skipped=$((skipped + ${skips:-0}))
done
echo "tests: $total passed, 0 failed, $skipped skipped"
