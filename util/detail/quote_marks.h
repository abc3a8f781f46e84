#pragma once

#include <string>
#include <string_view>

namespace corvane::util::detail {

// Marks and patterns are written inside program text where a double quote is awkward, so
// every "#引号" in them stands for one. Most have none and are used as they are;
// `storage` holds the rewritten text otherwise.
inline std::string_view WithQuoteMarks(std::string_view text, std::string& storage) {
    static constexpr std::string_view kQuoteMark = "#引号";
    std::size_t hit = text.find(kQuoteMark);
    if (hit == std::string_view::npos) {
        return text;
    }
    storage.clear();
    for (std::size_t pos = 0;; hit = text.find(kQuoteMark, pos)) {
        storage.append(text.substr(pos, hit == std::string_view::npos ? hit : hit - pos));
        if (hit == std::string_view::npos) {
            return storage;
        }
        storage += '"';
        pos = hit + kQuoteMark.size();
    }
}

}  // namespace corvane::util::detail
