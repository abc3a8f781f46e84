#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "collect/author_history.h"

namespace corvane::collect {

// The file of one author's history in `folder`: the author id itself when it is one (digits),
// else a digest of the entry, so that no entry can reach outside the folder or clash with
// an id.
std::filesystem::path AuthorHistoryFile(const std::filesystem::path& folder,
                                        std::string_view authorKey);

// The authors' histories in one folder (data/authors), one small file each, read when an
// author is first asked for and written whole on every visit, atomically. Used by one
// thread, the monitor's.
class AuthorHistoryStore {
public:
    explicit AuthorHistoryStore(std::filesystem::path folder);

    // The author's history; empty when it has none or its file is damaged.
    const AuthorHistory& Get(const std::string& authorKey);

    // Adds a visit and writes the file; false when it could not be written (the visit is
    // kept in memory all the same).
    bool Record(const std::string& authorKey, const AuthorVisit& visit,
                std::span<const std::int64_t> published);

    const std::filesystem::path& Folder() const { return folder_; }

private:
    // The author's history in memory, read from its file the first time.
    AuthorHistory& Loaded(const std::string& authorKey);

    std::filesystem::path folder_;
    std::map<std::string, AuthorHistory, std::less<>> loaded_;
};

}  // namespace corvane::collect
