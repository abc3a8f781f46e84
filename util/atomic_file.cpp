#include "util/atomic_file.h"

#include <random>
#include <string>
#include <system_error>

#include "platform/disk_file.h"

namespace corvane::util {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kSuffixDigits = 16;

// Several workers may write the same target at once (the same video admitted twice);
// each needs a temporary name of its own.
std::string UniqueSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    auto bits = generator();
    std::string suffix(kTemporaryMark);
    for (std::size_t i = 0; i < kSuffixDigits; ++i, bits >>= 4) {
        suffix += kDigits[bits & 0x0F];
    }
    return suffix;
}

bool WriteAndClose(platform::DiskFile file, std::string_view bytes, Durability durability) {
    if (file.Write(bytes)) {
        return false;
    }
    if (durability == Durability::kSynced && file.Sync()) {
        return false;
    }
    return !file.Close();
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability) {
    std::filesystem::path temporary;
    platform::DiskFile file;
    // A new file of its own: never one someone else already made under the same name.
    for (int attempt = 0; attempt < 4 && !file.IsOpen(); ++attempt) {
        temporary = target;
        temporary += UniqueSuffix();
        (void)file.Open(temporary, platform::FileOpening::kCreateNew);
    }
    if (!file.IsOpen()) {
        return false;
    }
    std::error_code error;
    if (!WriteAndClose(std::move(file), bytes, durability)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    if (durability == Durability::kSynced) {
        // The rename itself lasts through a power loss only once the folder is on the disk.
        // Best effort: the target already holds the new content, and some file systems
        // cannot flush a folder at all.
        (void)platform::SyncFolder(target.parent_path().empty() ? "." : target.parent_path());
    }
    return true;
}

bool IsAtomicWriteLeftover(std::string_view fileName) {
    const std::size_t suffixSize = kTemporaryMark.size() + kSuffixDigits;
    // A name of its own before the suffix: the target's.
    if (fileName.size() <= suffixSize) {
        return false;
    }
    const std::string_view suffix = fileName.substr(fileName.size() - suffixSize);
    if (!suffix.starts_with(kTemporaryMark)) {
        return false;
    }
    for (char c : suffix.substr(kTemporaryMark.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

int RemoveAtomicWriteLeftovers(const std::filesystem::path& folder) {
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) &&
            IsAtomicWriteLeftover(it->path().filename().string()) &&
            std::filesystem::remove(it->path(), fileError)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace corvane::util
