#include "util/html_text.h"

#include "util/charset.h"
#include "util/detail/byte_search.h"
#include "util/detail/utf8.h"

namespace corvane::util {

namespace {

using detail::ByteSearcher;
constexpr auto npos = std::string_view::npos;

// The pattern's "&.{1,8};": at most eight characters, then the ninth may be the ";".
constexpr int kEntityCharacters = 8;

// Removes exactly what the regular expression
//   <script[\s\S]*?</script>|<style[\s\S]*?</style>|<[^>]+>|&.{1,8};
// removes when run case-insensitively over the whole text, but in one pass. A backtracking
// engine looks for the closing "</script>" or ">" again from every unclosed "<script" or
// "<", which turns a large page with many unclosed tags into hours of work; here each
// closing mark is searched for once and remembered while the scan moves towards it.
class HtmlStripper {
public:
    explicit HtmlStripper(std::string_view text) : text_(text) {}

    std::string Run() {
        std::string out;
        out.reserve(text_.size());
        std::size_t copied = 0;
        for (std::size_t pos = 0; pos < text_.size();) {
            const char c = text_[pos];
            if (c != '<' && c != '&') {
                ++pos;  // both marks are ASCII, never a byte inside a longer character
                continue;
            }
            const std::size_t end = c == '<' ? TagEnd(pos) : EntityEnd(pos);
            if (end == npos) {
                ++pos;
                continue;
            }
            out.append(text_, copied, pos - copied);
            copied = end;
            pos = end;
        }
        out.append(text_, copied);
        return out;
    }

private:
    // The first occurrence of a mark at or after `from`, reusing the previous answer while
    // it still lies ahead: searches only ever move forward.
    struct RememberedSearch {
        RememberedSearch(std::string_view mark, bool ignoreCase) : searcher(mark, ignoreCase) {}
        ByteSearcher searcher;
        bool searched = false;
        std::size_t at = npos;

        std::size_t Find(std::string_view text, std::size_t from) {
            if (!searched || (at != npos && at < from)) {
                at = searcher.Find(text, from);
                searched = true;
            }
            return at;
        }
    };

    bool HasWordAt(std::size_t pos, std::string_view word) const {
        if (text_.size() - pos < word.size()) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (detail::FoldAscii(text_[pos + i]) != word[i]) {
                return false;
            }
        }
        return true;
    }

    // End of the block or tag that starts with the "<" at `pos`, or npos.
    std::size_t TagEnd(std::size_t pos) {
        static constexpr std::string_view kScript = "script";
        static constexpr std::string_view kStyle = "style";
        if (HasWordAt(pos + 1, kScript)) {
            const std::size_t close = scriptClose_.Find(text_, pos + 1 + kScript.size());
            if (close != npos) {
                return close + scriptClose_.searcher.size();
            }
        }
        if (HasWordAt(pos + 1, kStyle)) {
            const std::size_t close = styleClose_.Find(text_, pos + 1 + kStyle.size());
            if (close != npos) {
                return close + styleClose_.searcher.size();
            }
        }
        if (pos + 1 < text_.size() && text_[pos + 1] != '>') {
            const std::size_t close = tagClose_.Find(text_, pos + 1);
            if (close != npos) {
                return close + 1;
            }
        }
        return npos;
    }

    // End of the entity that starts with the "&" at `pos`, or npos. The greedy ".{1,8}"
    // makes the last ";" within reach the end; "." stops at a line end.
    std::size_t EntityEnd(std::size_t pos) const {
        std::size_t end = npos;
        std::size_t at = pos + 1;
        for (int k = 1; k <= kEntityCharacters + 1 && at < text_.size(); ++k) {
            if (detail::LineTerminatorLength(text_, at) != 0) {
                break;
            }
            if (k >= 2 && text_[at] == ';') {
                end = at + 1;
            }
            at += detail::CharacterLength(text_, at);
        }
        return end;
    }

    std::string_view text_;
    RememberedSearch scriptClose_{"</script>", true};
    RememberedSearch styleClose_{"</style>", true};
    RememberedSearch tagClose_{">", false};
};

}  // namespace

std::string StripHtml(std::string_view html) {
    // Broken bytes become U+FFFD first, as on the way into any Unicode engine.
    if (!IsValidUtf8(html)) {
        const std::string valid = MakeValidUtf8(html);
        return HtmlStripper(valid).Run();
    }
    return HtmlStripper(html).Run();
}

}  // namespace corvane::util
