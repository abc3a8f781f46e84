#!/usr/bin/env bash
# Sets up a Debian 12 machine for Corvane, builds it, then starts it or runs the tests.
#   scripts/setup.sh run    install what is missing, build, start the program
#   scripts/setup.sh test   install what is missing, build, run the whole test suite
# Safe to run again: it installs only missing packages and rebuilds only what changed.
set -euo pipefail

mode=${1:-run}
case "$mode" in run | test) ;; *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${CORVANE_BUILD_DIR:-$source_dir/build}

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libcurl4-openssl-dev libpcre2-dev rapidjson-dev libssl-dev libglib2.0-dev
    libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev
    chromium fonts-wqy-microhei xvfb xauth ca-certificates nginx
    desktop-file-utils appstream file ffmpeg lintian
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --parallel 2

if [ "$mode" = test ]; then
    exec ctest --test-dir "$build_dir" --output-on-failure --parallel 2 --timeout 600
fi

# A desktop session has a display; on a bare server the window opens on a virtual one.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build_dir/corvane"
fi
echo "No display found: starting Corvane on a virtual X display (xvfb-run)."
exec xvfb-run -a -s "-screen 0 1280x800x24" "$build_dir/corvane"
