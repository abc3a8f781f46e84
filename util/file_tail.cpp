#include "util/file_tail.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace corvane::util {

namespace {

// Line breaks in `text`, not counting one that ends it.
std::size_t CountBreaks(std::string_view text) {
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

std::optional<std::vector<std::string>> ReadLastLines(const std::filesystem::path& file,
                                                      std::size_t count, std::size_t maxBytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    const auto fileSize = static_cast<std::size_t>(size);
    std::string tail;
    std::size_t start = fileSize;
    // Back from the end in growing steps, until the chunk holds a break before the first
    // line wanted, or the whole file, or as much as may be read.
    for (std::size_t window = std::min<std::size_t>(16 * 1024, maxBytes);;
         window = std::min(window * 4, maxBytes)) {
        start = fileSize > window ? fileSize - window : 0;
        tail.assign(fileSize - start, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(start));
        in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        tail.resize(static_cast<std::size_t>(in.gcount()));
        if (start == 0 || CountBreaks(tail) >= count || window >= maxBytes) {
            break;
        }
    }
    std::string_view text = tail;
    if (start > 0) {
        // The chunk begins inside a line: that line is not whole, unless it is all there is.
        const std::size_t firstBreak = text.find('\n');
        if (firstBreak != std::string_view::npos && firstBreak + 1 < text.size()) {
            text.remove_prefix(firstBreak + 1);
        }
    }
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    std::vector<std::string> lines;
    if (text.empty() && fileSize == 0) {
        return lines;
    }
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    if (lines.size() > count) {
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    }
    return lines;
}

}  // namespace corvane::util
