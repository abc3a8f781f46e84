#include "util/atomic_file.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace corvane::util {

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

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

std::FILE* OpenNewFile(const std::filesystem::path& path) {
    // "x": never open a file someone else already made under the same name.
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

bool WriteAndClose(File file, std::string_view bytes, Durability durability) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return false;
    }
    if (durability == Durability::kSynced && !FlushToDisk(file.get())) {
        return false;
    }
    return std::fclose(file.release()) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Durability durability) {
    std::filesystem::path temporary;
    File file;
    for (int attempt = 0; attempt < 4 && !file; ++attempt) {
        temporary = target;
        temporary += UniqueSuffix();
        file.reset(OpenNewFile(temporary));
    }
    if (!file) {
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
