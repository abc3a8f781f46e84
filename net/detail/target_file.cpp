/*
 * Thin layer over the platform's disk file, whose calls return a value that tests true on an
 * error; each result is negated so that true means success here.
 */
#include "net/detail/target_file.h"

namespace corvane::net::detail {

bool TargetFile::Create(const std::filesystem::path& path) {
    return !file_.Open(path, platform::FileOpening::kCreateOrEmpty);
}

bool TargetFile::Open(const std::filesystem::path& path) {
    return !file_.Open(path, platform::FileOpening::kCreateOrKeep);
}

bool TargetFile::Close() {
    return !file_.Close();
}

bool TargetFile::Resize(std::int64_t size) {
    return file_.IsOpen() && !file_.Resize(size);
}

bool TargetFile::WriteAt(std::int64_t offset, std::string_view bytes) {
    return !file_.WriteAt(offset, bytes);
}

}  // namespace corvane::net::detail
