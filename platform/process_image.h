#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

// Runs `program` in place of this process, with `argv` (argv[0] included) and this
// process's environment: the same process id, open descriptors marked close-on-exec closed.
// Returns only when that failed, with the reason.
std::string ReplaceProcessImage(const std::filesystem::path& program,
                                const std::vector<std::string>& argv);

}  // namespace corvane::platform
