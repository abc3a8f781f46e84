#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace corvane::platform {

struct StdioFileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioFileClose>;

// std::fopen for a path in any script: the system takes the path in its own form (bytes
// here, UTF-16 on Windows). Null when the file cannot be opened, errno then says why.
StdioFile OpenStdioFile(const std::filesystem::path& file, const char* mode);

}  // namespace corvane::platform
