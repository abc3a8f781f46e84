/*
 * Collects bytes in `partial_` across calls until a NUL ends the message: "ab" and then "c\0d"
 * yield "abc" and keep "d".
 */
#include "browser/detail/message_splitter.h"

namespace corvane::browser::detail {

std::vector<std::string> MessageSplitter::Feed(std::string_view bytes) {
    std::vector<std::string> messages;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            break;
        }
        partial_.append(bytes.substr(0, end));
        messages.push_back(std::move(partial_));
        // A moved-from string has unspecified contents, so it is emptied before reuse.
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
    return messages;
}

}  // namespace corvane::browser::detail
