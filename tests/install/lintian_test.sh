#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, under a loose umask that must not leak
# into the package, and has lintian check it: any error or warning fails. Skipped (77)
# where lintian is not installed.
#   lintian_test.sh BUILD_DIR
set -euo pipefail

build_dir=$1
command -v lintian >/dev/null || {
    echo "lintian is not installed"
    exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

umask 0002
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
    echo "FAIL: cpack: $(cat "$scratch/cpack.log")" >&2
    exit 1
}
package=$(ls "$scratch"/corvane_*.deb)

# Informational tags are shown, not failed on.
status=0
lintian --info --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1 || status=$?
cat "$scratch/lintian.log"
if ((status != 0)) || grep -q '^[EW]: ' "$scratch/lintian.log"; then
    echo "FAIL: lintian found errors or warnings in $(basename "$package") (exit $status)" >&2
    exit 1
fi
echo "$(basename "$package"): no lintian errors or warnings"
