# Builds everything with the compiler's run-time checkers named in CORVANE_SANITIZE (see the
# option in the top CMakeLists.txt; scripts/sanitize.sh configures and runs such builds).
#
# The flags go on every target of the tree (add_compile_options/add_link_options before the
# folders are added) rather than on an interface target that each target would have to name:
# an object left out, say of a test-support library or of the downloader tool the tests spawn,
# would go unchecked, and ThreadSanitizer misreads synchronisation it cannot see.

if(CORVANE_SANITIZE STREQUAL "")
    return()
endif()
if(NOT CORVANE_SANITIZE MATCHES "^(address,undefined|address|undefined|thread)$")
    message(FATAL_ERROR "CORVANE_SANITIZE=${CORVANE_SANITIZE}: use \"address,undefined\" or \"thread\"")
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "CORVANE_SANITIZE needs GCC or Clang")
endif()

# Frame pointers give the checkers' fast unwinder whole stacks in the reports.
set(sanitize_flags -fsanitize=${CORVANE_SANITIZE} -fno-omit-frame-pointer)
if(CORVANE_SANITIZE MATCHES "undefined")
    # By default UBSan prints and carries on, so a test would pass over undefined behaviour;
    # stopping at the first finding makes it fail the test that ran into it.
    list(APPEND sanitize_flags -fno-sanitize-recover=undefined)
endif()
add_compile_options(${sanitize_flags})
add_link_options(${sanitize_flags})
