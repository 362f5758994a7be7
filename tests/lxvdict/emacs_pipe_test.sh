#!/bin/sh
# Drives GNU Emacs in batch mode against the real lxvdict, set up by the
# Emacs init snippet of each README as a user copies it:
#   emacs_pipe_test.sh BINDIR emacs_pipe_test.el README...
# BINDIR (a build tree's bin, or an unpacked package's usr/bin) comes first
# on the PATH, where the snippet finds lxvdict. Without Emacs it is skipped
# (exit code 77), except in CI, where .ci/run installs it and its absence
# is a failure.
if ! command -v emacs >/dev/null 2>&1; then
  if [ -n "$CI" ]; then
    echo "GNU Emacs is missing; .ci/run installs emacs-nox" >&2
    exit 1
  fi
  echo "SKIPPED: GNU Emacs is not installed (apt-get install emacs-nox)"
  exit 77
fi
bin=$1
el=$2
shift 2
here=$(dirname "$0")
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
for readme in "$@"; do
  echo "== the Emacs snippet of $readme"
  rm -rf "$dir/home" "$dir/work" && mkdir "$dir/home" "$dir/work" || exit 1
  "$here/../support/recipe" "$readme" emacs-init >"$dir/init.el" || exit 1
  HOME=$dir/home PATH=$bin:$PATH LXV_INIT=$dir/init.el LXV_TEST_DIR=$dir/work \
    emacs --batch -Q -l "$el" -f ert-run-tests-batch-and-exit </dev/null ||
    exit 1
done
