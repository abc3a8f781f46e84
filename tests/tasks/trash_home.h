#pragma once

#include <filesystem>

// The suite's own trash (trash_home.cpp points the desktop's data home at a temporary
// folder before GIO reads it).
namespace corvane::tasks::testing {

// The folder the trash keeps trashed files in.
std::filesystem::path TrashedFilesFolder();

// While alive, the trash cannot take files: a plain file stands where its folder would
// be, as on a file system without a trash folder.
class TrashUnavailable {
public:
    TrashUnavailable();
    ~TrashUnavailable();
    TrashUnavailable(const TrashUnavailable&) = delete;
    TrashUnavailable& operator=(const TrashUnavailable&) = delete;
};

}  // namespace corvane::tasks::testing
