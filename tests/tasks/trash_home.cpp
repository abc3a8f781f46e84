// Files the suite sends to the trash land in a trash of its own, never the user's: the
// data home is set before GIO first reads it.
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

const bool kTrashHomeSet = [] {
    static corvane::test_support::TempDir dataHome("corvane-trash");
    return ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1) == 0;
}();

}  // namespace
