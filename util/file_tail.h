#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::util {

// The last `count` lines of a text file, oldest first, without their line breaks ("\n" or
// "\r\n"). Reads from the end of the file only as far back as those lines reach, so a log
// of any size costs about as much as its last lines; a single line longer than `maxBytes`
// is cut to its end. Nothing when the file cannot be opened.
std::optional<std::vector<std::string>> ReadLastLines(const std::filesystem::path& file,
                                                      std::size_t count,
                                                      std::size_t maxBytes = 1 << 20);

}  // namespace corvane::util
