#!/bin/sh
# Drives GNU Emacs in batch mode against the real lxvdict:
#   emacs_pipe_test.sh LXVDICT emacs_pipe_test.el README.md
# Without Emacs it is skipped (exit code 77), except in CI, where .ci/run
# installs it and its absence is a failure.
if ! command -v emacs >/dev/null 2>&1; then
  if [ -n "$CI" ]; then
    echo "GNU Emacs is missing; .ci/run installs emacs-nox" >&2
    exit 1
  fi
  echo "SKIPPED: GNU Emacs is not installed (apt-get install emacs-nox)"
  exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/home" "$dir/work" || exit 1
HOME=$dir/home LXVDICT=$1 LXV_README=$3 LXV_TEST_DIR=$dir/work \
  emacs --batch -Q -l "$2" -f ert-run-tests-batch-and-exit </dev/null
