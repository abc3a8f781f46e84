/*
 * Swaps the size inside a cover address by plain text replacement: the size is cut from between
 * two markers, then replaced wherever that text occurs.
 */
#include "tasks/cover_address.h"

#include "util/text.h"

namespace corvane::tasks {

std::string VideoCoverAddress(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "center-qs:", ":q");
    return util::ReplaceAll(util::ReplaceAll(cover, ".webp", ".jpg"), size, "1920:1080");
}

std::string FeedCoverAddress(std::string_view cover) {
    const std::string size = util::TextBetween(cover, "_q75_", ".");
    return util::ReplaceAll(cover, size, "1920x1080");
}

}  // namespace corvane::tasks
