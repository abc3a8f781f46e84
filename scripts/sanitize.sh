#!/usr/bin/env bash
# Builds the test suites with the compiler's run-time checkers, each kind in a build folder
# of its own beside the plain one, and runs them:
#   scripts/sanitize.sh address   AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#                                 over every suite, the browser ones included (build-asan)
#   scripts/sanitize.sh thread    ThreadSanitizer over the suites without Qt and without a
#                                 browser: platform, util, net, form, tasks (build-tsan)
# It expects the packages scripts/setup.sh installs (GCC brings the sanitizer run-times).
# A finding fails the test that ran into it; the report is in that test's output.
set -euo pipefail

mode=${1:-}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitizer_dir=$source_dir/scripts/sanitizers

case "$mode" in
address)
    sanitize=address,undefined
    build_dir=$source_dir/build-asan
    # Every suite: the browser and Qt ones too. Chromium is a process of its own and not
    # instrumented, so the checkers see our side of the pipe only; it ignores the *SAN_OPTIONS
    # it inherits, and nothing is preloaded into it (the run-time is linked, not LD_PRELOADed).
    targets=(all)
    selection=()
    ;;
thread)
    sanitize=thread
    build_dir=$source_dir/build-tsan
    # The suites without Qt and without a browser. Qt's threads synchronise inside libraries
    # that are not instrumented, which ThreadSanitizer takes for races of ours. The suites that
    # drive Chromium would more than double this run's test time, and their local servers
    # draw race reports from inside cpp-httplib, which is not instrumented either.
    # Charset.HugeAndRandomInput converts a megabyte of junk, one iconv call per bad byte, and
    # ThreadSanitizer's iconv interceptor marks all the input left as read on every call: the
    # single-threaded test goes from 2 s to 150 s with nothing for this checker to find.
    targets=(platform_tests util_tests net_tests form_tests tasks_tests)
    selection=(-L '^(platform|util|net|form|tasks)_tests$' -E '^Charset\.HugeAndRandomInput$')
    ;;
*)
    echo "usage: $0 address|thread" >&2
    exit 2
    ;;
esac

# -O1 -g1: the checkers need no more optimisation than that to run at a fair speed, and line
# tables are all their stack traces use; both keep the extra build short. NDEBUG stays unset,
# so library assertions (RapidJSON's type checks) are checked here as well.
# The benchmarks are left out: they measure speed, which an instrumented build does not have.
# Warnings are shown but do not stop this build: the plain build keeps the code free of them,
# while the instrumentation and -O1 change what GCC's flow analysis can prove and bring false
# ones of their own (GCC 12 with ASan sees std::regex's std::function members as maybe
# uninitialized; at -O1 it no longer knows that a non-negative number % 1000 has 3 digits).
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DCORVANE_SANITIZE="$sanitize" \
    -DCORVANE_BUILD_BENCH=OFF -DCORVANE_WERROR=OFF >/dev/null
cmake --build "$build_dir" --parallel 2 --target "${targets[@]}"

# halt_on_error: stop at the first finding, in the test that caused it. detect_leaks: check
# for leaks at exit (the program's deliberate exits use std::_Exit, which skips the check;
# globals kept on purpose until the end stay reachable and are not reported).
# detect_stack_use_after_return: catch a pointer to a finished call's locals, the fault a
# callback outliving its caller makes. check_initialization_order, strict_init_order: catch a
# global that reads another before that one is constructed. print_stacktrace: UBSan prints
# only the line without it.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# second_deadlock_stack: a lock-order report shows where both locks were taken.
# halt_on_error=0: all of a test's races in one report, the test still fails at its exit.
export TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1

exec ctest --test-dir "$build_dir" "${selection[@]}" --output-on-failure --parallel 2 --timeout 600
