#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and reads what it declares: the
# dependencies dpkg-shlibdeps finds and those named by hand, what it recommends, and the
# files a desktop needs.
#   debian_package_test.sh BUILD_DIR
set -euo pipefail

build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
package=$(ls "$scratch"/corvane_*.deb)

depends=$(dpkg-deb -f "$package" Depends)
for needed in chromium fonts-noto-cjk libqt6widgets6 libcurl4; do
    grep -qw "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$package" Recommends)
grep -qw ffmpeg <<<"$recommends" || fail "Recommends lacks ffmpeg: $recommends"
[ "$(dpkg-deb -f "$package" Description | wc -l)" -gt 2 ] ||
    fail "no long description: $(dpkg-deb -f "$package" Description)"

dpkg-deb -c "$package" >"$scratch/contents"
for file in ./usr/bin/corvane ./usr/bin/corvane-window ./usr/libexec/corvane/youtube.exe \
    ./usr/lib/systemd/user/corvane.service \
    ./usr/share/applications/org.corvane.Corvane.desktop \
    ./usr/share/icons/hicolor/256x256/apps/org.corvane.Corvane.png \
    ./usr/share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg \
    ./usr/share/metainfo/org.corvane.Corvane.metainfo.xml ./usr/share/man/man1/corvane.1.gz \
    ./usr/share/doc/corvane/copyright ./usr/share/doc/corvane/changelog.gz; do
    grep -q " $file\$" "$scratch/contents" || fail "not in the package: $file"
done
# The changelog's latest entry is the packaged version.
version=$(dpkg-deb -f "$package" Version)
latest=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/corvane/changelog.gz |
    gzip -dc | sed -n 1p)
[[ "$latest" == "corvane ($version) "* ]] || fail "the changelog begins, for $version: $latest"
echo "$(basename "$package"): Depends: $depends; Recommends: $recommends"
