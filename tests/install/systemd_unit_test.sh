#!/usr/bin/env bash
# The user unit passes systemd's own check, with its program at hand (the built one), and
# starts what the README and the manual say it starts.
#   systemd_unit_test.sh UNIT_FILE BUILD_DIR
set -euo pipefail

unit=$1
build_dir=$2

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

grep -qx 'ExecStart=/usr/bin/corvane --no-window --run monitor,download' "$unit" ||
    fail "the unit does not start corvane --no-window --run monitor,download"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit is not restarted on failure"

if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: the unit's syntax is not checked"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The check wants the command to exist; the manual page is the package's, not installed here.
sed "s|/usr/bin/corvane|$build_dir/corvane|" "$unit" >"$scratch/corvane.service"
systemd-analyze verify --man=no "$scratch/corvane.service" >"$scratch/verify.log" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
# It exits 0 on a key it ignores: any word from it is a fault.
[ ! -s "$scratch/verify.log" ] || fail "systemd-analyze verify: $(cat "$scratch/verify.log")"
echo "the user unit verifies"
