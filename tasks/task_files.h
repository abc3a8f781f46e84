#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tasks {

// Where the three kinds of task-state files live below the program folder. Names from
// outside (author names, ids) become one safe file-name component first.
std::filesystem::path TaskFilePath(const std::filesystem::path& runFolder,
                                   std::string_view articleId);
std::filesystem::path DoneMarkerPath(const std::filesystem::path& runFolder,
                                     std::string_view articleId);
std::filesystem::path AuthorFolderPath(const std::filesystem::path& runFolder,
                                       std::string_view author);
std::filesystem::path AuthorRecordPath(const std::filesystem::path& runFolder,
                                       std::string_view author, std::string_view articleId);

// A video id as the site gives it: decimal digits only. Anything else would name no
// video and could not key a file safely.
bool IsArticleId(std::string_view articleId);

// Files directly in `folder` whose names match any of the "|"-separated wildcard patterns
// ('*' any run, '?' one character, letters compared without case), as full paths in the
// order the file system lists them.
std::vector<std::filesystem::path> FindFiles(const std::filesystem::path& folder,
                                             std::string_view patterns);

bool MatchesWildcard(std::string_view name, std::string_view pattern);

struct TrashCount {
    int trashed = 0;
    // Files the trash did not take, as on a file system without a trash folder (tmpfs, a
    // USB stick): they are still there.
    int notTrashed = 0;
};

// Sends the files of `folder` that match `pattern` (empty: every file) to the desktop
// trash, one by one. Refuses, doing nothing, a folder that is not absolute, is the root
// or does not exist. Files for which `spare` answers true stay and are not counted.
// `progress`, when given, hears after each file how many of how many were tried.
TrashCount DeleteMatchingFiles(
    const std::filesystem::path& folder, std::string_view pattern,
    const std::function<bool(const std::filesystem::path&)>& spare = {},
    const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// What the user is told when files that were to go to the trash stayed.
std::string NotTrashedMessage(int count);

}  // namespace corvane::tasks
