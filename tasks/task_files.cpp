/*
 * Builds the paths of task-state files below a run folder, checks ids, and lists or trashes files
 * by wildcard. The path functions only compose names and create nothing on disk.
 * DeleteMatchingFiles gets its list from FindFiles, which splits the pattern text and asks
 * MatchesWildcard about each regular file's name. Nothing is shared between calls, and file system
 * errors come back as shorter lists or counts.
 */
#include "tasks/task_files.h"

#include <system_error>

#include "platform/trash.h"
#include "util/text.h"

namespace corvane::tasks {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::filesystem::path TaskFilePath(const std::filesystem::path& runFolder,
                                   std::string_view articleId) {
    return runFolder / "data" / "dai" / (util::SafeFileNameComponent(articleId) + ".json");
}

// The stem must be made as in TaskFilePath: TaskStore::LoadInto skips a task file when a marker
// has the same stem. Id 123 gives data/dai/123.json and data/old/123.vesko.
std::filesystem::path DoneMarkerPath(const std::filesystem::path& runFolder,
                                     std::string_view articleId) {
    return runFolder / "data" / "old" / (util::SafeFileNameComponent(articleId) + ".vesko");
}

std::filesystem::path AuthorFolderPath(const std::filesystem::path& runFolder,
                                       std::string_view author) {
    return runFolder / "xigua_user" / util::SafeFileNameComponent(author);
}

std::filesystem::path AuthorRecordPath(const std::filesystem::path& runFolder,
                                       std::string_view author, std::string_view articleId) {
    return AuthorFolderPath(runFolder, author) / (util::SafeFileNameComponent(articleId) + ".json");
}

// The length is bounded too: 1 to 32 digits pass.
bool IsArticleId(std::string_view articleId) {
    if (articleId.empty() || articleId.size() > 32) {
        return false;
    }
    for (char c : articleId) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    // Iterative matching with one back-tracking point: linear in practice, no recursion.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first takes nothing; starP and starN remember where to resume if that
            // fails.
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // Lets the last star take one more byte and retries the rest. With "a.b.json" and
            // "*.json", the first '.' fits, 'b' fails against 'j', and matching resumes at 'b'
            // until ".json" fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty rest, so "abc" fits "abc*".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::filesystem::path> FindFiles(const std::filesystem::path& folder,
                                             std::string_view patterns) {
    std::vector<std::string_view> wanted;
    while (true) {
        std::size_t bar = patterns.find('|');
        wanted.push_back(patterns.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        patterns.remove_prefix(bar + 1);
    }
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        std::string name = it->path().filename().string();
        for (std::string_view pattern : wanted) {
            if (MatchesWildcard(name, pattern.empty() ? "*" : pattern)) {
                found.push_back(it->path());
                // One match is enough; without this, a file fitting two patterns would be listed
                // twice.
                break;
            }
        }
    }
    return found;
}

TrashCount DeleteMatchingFiles(
    const std::filesystem::path& folder, std::string_view pattern,
    const std::function<bool(const std::filesystem::path&)>& spare,
    const std::function<void(std::size_t done, std::size_t total)>& progress) {
    TrashCount count;
    // Normalized before the root check, so that "/data/.." is recognized as "/".
    std::filesystem::path normal = folder.lexically_normal();
    std::error_code error;
    if (!normal.is_absolute() || normal == normal.root_path() ||
        !std::filesystem::is_directory(normal, error)) {
        return count;
    }
    // Listed in full before the first move, which keeps the total fixed while the folder shrinks.
    const std::vector<std::filesystem::path> files =
        FindFiles(normal, pattern.empty() ? "*" : pattern);
    for (std::size_t done = 0; done < files.size(); ++done) {
        if (!spare || !spare(files[done])) {
            ++(platform::MoveToTrash(files[done]).empty() ? count.trashed : count.notTrashed);
        }
        // Spared files are reported as well, so done reaches the total. An exception thrown here
        // ends the loop between two files; those already moved stay in the trash.
        if (progress) {
            progress(done + 1, files.size());
        }
    }
    return count;
}

std::string NotTrashedMessage(int count) {
    return "无法移到回收站：" + std::to_string(count) + " 个文件";
}

}  // namespace corvane::tasks
