/*
 * Wraps what fopen returns in an owner that closes it.
 */
#include "platform/stdio_file.h"

namespace corvane::platform {

StdioFile OpenStdioFile(const std::filesystem::path& file, const char* mode) {
    return StdioFile(std::fopen(file.c_str(), mode));
}

}  // namespace corvane::platform
