#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test_support {

// A fresh directory below the system's temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "corvane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole content of `file`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace corvane::test_support
