#include "collect/author_history_store.h"

#include <fstream>
#include <iterator>

#include "form/folders.h"
#include "util/atomic_file.h"
#include "util/digest.h"

namespace corvane::collect {

namespace {

constexpr std::string_view kExtension = ".history";
// Far above what a bounded history writes (about 4 KiB): anything larger is not one.
constexpr std::uintmax_t kLargestFile = 64 * 1024;
constexpr std::size_t kLongestIdName = 40;

bool IsPlainId(std::string_view key) {
    return !key.empty() && key.size() <= kLongestIdName &&
           key.find_first_not_of("0123456789") == std::string_view::npos;
}

AuthorHistory ReadHistory(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kLargestFile) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseAuthorHistory(text).value_or(AuthorHistory{});
}

}  // namespace

std::filesystem::path AuthorHistoryFile(const std::filesystem::path& folder,
                                        std::string_view authorKey) {
    const std::string name = IsPlainId(authorKey)
                                 ? std::string(authorKey)
                                 : "entry-" + util::Sha256Hex(authorKey).substr(0, 32);
    return folder / (name + std::string(kExtension));
}

AuthorHistoryStore::AuthorHistoryStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

const AuthorHistory& AuthorHistoryStore::Get(const std::string& authorKey) {
    return Loaded(authorKey);
}

AuthorHistory& AuthorHistoryStore::Loaded(const std::string& authorKey) {
    auto found = loaded_.find(authorKey);
    if (found == loaded_.end()) {
        found =
            loaded_.emplace(authorKey, ReadHistory(AuthorHistoryFile(folder_, authorKey))).first;
    }
    return found->second;
}

bool AuthorHistoryStore::Record(const std::string& authorKey, const AuthorVisit& visit,
                                std::span<const std::int64_t> published) {
    AuthorHistory& history = Loaded(authorKey);
    history.Record(visit, published);
    // A crash of the program loses no visit; a power loss may lose the last ones, which the
    // next visits make up for: not worth a flush to the disk every few seconds.
    return form::EnsureFolderPath(folder_) &&
           util::WriteFileAtomically(AuthorHistoryFile(folder_, authorKey),
                                     AuthorHistoryText(history),
                                     util::Durability::kProcessCrashSafe);
}

}  // namespace corvane::collect
