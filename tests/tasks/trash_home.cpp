// Files the suite sends to the trash land in a trash of its own, never the user's: the
// data home is set before GIO first reads it.
#include "tests/tasks/trash_home.h"

#include <cstdlib>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace corvane::tasks::testing {

namespace {

const std::filesystem::path& DataHome() {
    static corvane::test_support::TempDir dataHome("corvane-trash");
    return dataHome.Path();
}

const bool kTrashHomeSet = [] { return ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1) == 0; }();

std::filesystem::path TrashFolder() {
    return DataHome() / "Trash";
}

std::filesystem::path SetAside() {
    return DataHome() / "Trash.set-aside";
}

}  // namespace

std::filesystem::path TrashedFilesFolder() {
    return TrashFolder() / "files";
}

TrashUnavailable::TrashUnavailable() {
    std::error_code error;
    std::filesystem::rename(TrashFolder(), SetAside(), error);
    std::ofstream(TrashFolder()) << "not a folder";
}

TrashUnavailable::~TrashUnavailable() {
    std::error_code error;
    std::filesystem::remove(TrashFolder(), error);
    if (std::filesystem::exists(SetAside(), error)) {
        std::filesystem::rename(SetAside(), TrashFolder(), error);
    }
}

}  // namespace corvane::tasks::testing
