#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed copy as a user of the
# package does: the program's folder read-only, a data folder of the user's own, no display
# for the switches that answer on the terminal.
#   installed_copy_test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
app_id=org.corvane.Corvane

# In the build folder, as /tmp may forbid running programs; resolved, because the program
# names its folders as /proc/self/exe resolves them.
scratch=$(cd "$(mktemp -d "$build_dir/installed-copy.XXXXXX")" && pwd -P)
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill -KILL -- "-$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    chmod -R u+w "$scratch"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$scratch/prefix
data_home=$scratch/data
mkdir "$data_home" "$scratch/home"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

for file in bin/corvane bin/corvane-window libexec/corvane/youtube.exe \
    lib/systemd/user/corvane.service "share/applications/$app_id.desktop" \
    "share/metainfo/$app_id.metainfo.xml" "share/icons/hicolor/scalable/apps/$app_id.svg" \
    "share/icons/hicolor/256x256/apps/$app_id.png" share/man/man1/corvane.1.gz; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream releases do not name version $version"
# The installed tool runs (its libraries resolve) and answers a bad call with its usage.
if "$prefix/libexec/corvane/youtube.exe" >/dev/null 2>"$scratch/tool.err"; then
    fail "the installed downloader accepted no arguments"
fi
grep -q "usage: youtube.exe" "$scratch/tool.err" || fail "the installed downloader: $(cat "$scratch/tool.err")"

# The program run as a service loads no part of Qt: a server without Qt Widgets runs it.
if ldd "$prefix/bin/corvane" | grep -q libQt6; then
    fail "bin/corvane links Qt: $(ldd "$prefix/bin/corvane" | grep libQt6)"
fi

chmod -R a-w "$prefix"
as_user() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$scratch/home" \
        XDG_DATA_HOME="$data_home" timeout 30 "$prefix/bin/corvane" "$@"
}

# Without a display: a window, or even Qt, would fail here.
answer=$(as_user --version) || fail "--version exited with $?"
[ "$answer" = "Corvane $version" ] || fail "--version printed: $answer"

run_folder=$data_home/Corvane
answer=$(as_user --help) || fail "--help exited with $?"
grep -qx "Program folder: $run_folder" <<<"$answer" || fail "--help printed: $answer"
grep -qx "Downloader: *$prefix/libexec/corvane/youtube.exe" <<<"$answer" ||
    fail "--help printed: $answer"
[ -z "$(ls -A "$data_home")" ] || fail "--help wrote into the data folder"

status=0
as_user --bogus >"$scratch/bogus.out" 2>"$scratch/bogus.err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown switch exited with $status"
[ "$(head -n 1 "$scratch/bogus.err")" = "corvane: unknown option '--bogus'" ] ||
    fail "an unknown switch printed: $(cat "$scratch/bogus.err")"
grep -q "^Usage: corvane" "$scratch/bogus.err" || fail "an unknown switch printed no usage"
[ ! -s "$scratch/bogus.out" ] || fail "an unknown switch printed on standard output"

touch "$scratch/started"
# A real start, on Qt's offscreen platform, in a session of its own so that everything it
# starts ends with it.
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_DATA_HOME="$data_home" \
    QT_QPA_PLATFORM=offscreen setsid "$prefix/bin/corvane" >"$scratch/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 1 300); do
    if [ -f "$run_folder/data/config.ini" ] && [ -d "$run_folder/bin" ]; then
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start: $(cat "$scratch/program.log")"
    sleep 0.1
done
[ -f "$run_folder/data/config.ini" ] || fail "no data/config.ini below $run_folder"
[ -d "$run_folder/bin" ] || fail "no bin/ below $run_folder for the downloader to work in"
grep -q '^\[downloader\]' "$run_folder/data/config.ini" || fail "data/config.ini has no defaults"
sleep 2
kill -0 "$program_pid" 2>/dev/null || fail "the program ended after its start: $(cat "$scratch/program.log")"
[ -z "$(find "$prefix" -newer "$scratch/started" -print -quit)" ] ||
    fail "the program wrote into its installed folder"

# A downloader placed below the data folder (provisioned) wins over the installed one.
cp "$prefix/libexec/corvane/youtube.exe" "$run_folder/bin/youtube.exe"
answer=$(as_user --help) || fail "--help exited with $?"
grep -qx "Downloader: *$run_folder/bin/youtube.exe" <<<"$answer" || fail "--help printed: $answer"

echo "the installed copy runs from $run_folder with its downloader"
