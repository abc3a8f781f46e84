/*
 * Hands the process over through execv, which does not return on success.
 */
#include "platform/process_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {

std::string ReplaceProcessImage(const std::filesystem::path& program,
                                const std::vector<std::string>& argv) {
    // These pointers borrow the strings in argv, so they hold only while it is unchanged; execv
    // finds the end by the null.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    ::execv(program.c_str(), pointers.data());
    return std::strerror(errno);
}

}  // namespace corvane::platform
