#include "tasks/cover_address.h"

#include "util/text.h"

namespace corvane::tasks {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return text;
    }
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result += to;
        start = at + from.size();
    }
    result.append(text, start);
    return result;
}

}  // namespace

std::string VideoCoverAddress(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "center-qs:", ":q");
    return ReplaceAll(ReplaceAll(std::string(cover), ".webp", ".jpg"), size, "1920:1080");
}

std::string FeedCoverAddress(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "_q75_", ".");
    return ReplaceAll(std::string(cover), size, "1920x1080");
}

}  // namespace corvane::tasks
