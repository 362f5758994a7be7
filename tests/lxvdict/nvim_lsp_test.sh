#!/bin/sh
# Drives Neovim headless against the real lxvdict lsp:
#   nvim_lsp_test.sh LXVDICT nvim_lsp_test.lua
# Without Neovim it is skipped (exit code 77), except in CI, where .ci/run
# installs it and its absence is a failure.
if ! command -v nvim >/dev/null 2>&1; then
  if [ -n "$CI" ]; then
    echo "Neovim is missing; .ci/run installs neovim" >&2
    exit 1
  fi
  echo "SKIPPED: Neovim is not installed (apt-get install neovim)"
  exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data \
  XDG_STATE_HOME=$dir/state XDG_CACHE_HOME=$dir/cache \
  LXVDICT=$1 LXV_TEST_DIR=$dir \
  nvim --headless --clean -n -c "luafile $2" </dev/null
