/*
 * Rewrites an ECMAScript-style pattern so that PCRE2 gives it the same meaning; RegexProgram's
 * constructor compiles the result. TranslatePattern goes over the pattern once from left to right,
 * and the one thing it remembers between steps is whether it stands inside a character class.
 * Escapes are settled first, then class content, then the bare metacharacters.
 */
#include "util/detail/regex_dialect.h"

#include "util/detail/utf8.h"

namespace corvane::util::detail {

namespace {

constexpr std::string_view kAnyButLineEnd = "[^\\n\\r\\u2028\\u2029]";
// A double negative: the lookbehind fails when the character before is not a line end, so it holds
// at the start of the subject as well as after a line end.
constexpr std::string_view kLineStart = "(?<![^\\n\\r\\u2028\\u2029])";
constexpr std::string_view kLineEnd = "(?![^\\n\\r\\u2028\\u2029])";

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Escaped letters with a meaning of their own, outside and inside a class.
bool IsKnownEscape(char c, bool inClass) {
    static constexpr std::string_view kOutside = "dDwWsSbBnrtfxuc";
    // Without "B", `[\B]` falls back to a plain letter, while `\b` keeps its class meaning of
    // backspace.
    static constexpr std::string_view kInside = "dDwWsSbnrtfxuc";
    return (inClass ? kInside : kOutside).find(c) != std::string_view::npos;
}

}  // namespace

std::string TranslatePattern(std::string_view pattern, bool multiline) {
    std::string out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 == pattern.size()) {
                out += c;  // a trailing backslash: left for PCRE2 to refuse
                ++i;
                continue;
            }
            const char next = pattern[i + 1];
            // PCRE2 reads `\v` as any vertical white space, ECMAScript as U+000B alone.
            if (next == 'v') {
                out += "\\x0B";
            } else if (IsAsciiLetter(next) && !IsKnownEscape(next, inClass)) {
                // Dropping the backslash keeps PCRE2's own escapes out: `\A` becomes the letter
                // "A", not an anchor.
                out += next;
            } else {
                out += c;
                out.append(pattern, i + 1, CharacterLength(pattern, i + 1));
            }
            i += 1 + CharacterLength(pattern, i + 1);
            continue;
        }
        if (inClass) {
            if (c == ']') {
                inClass = false;
            }
            // An unescaped "[" could open a POSIX class such as `[:alpha:]` in PCRE2. Copying byte
            // by byte is fine here, as no byte of a multi-byte UTF-8 character equals "[", "]" or
            // a backslash.
            out += c == '[' ? std::string_view("\\[") : std::string_view(&c, 1);
            ++i;
            continue;
        }
        switch (c) {
            case '[': {
                inClass = true;
                out += c;
                ++i;
                if (i < pattern.size() && pattern[i] == '^') {
                    out += '^';
                    ++i;
                }
                // "[]" and "[^]" are complete classes here, not a class starting with "]".
                if (i < pattern.size() && pattern[i] == ']') {
                    out += ']';
                    inClass = false;
                    ++i;
                }
                continue;
            }
            case '.':
                out += kAnyButLineEnd;
                break;
            case '^':
                out += multiline ? kLineStart : std::string_view("^");
                break;
            case '$':
                out += multiline ? kLineEnd : std::string_view("$");
                break;
            default: {
                const std::size_t length = CharacterLength(pattern, i);
                out.append(pattern, i, length);
                i += length;
                continue;
            }
        }
        ++i;
    }
    return out;
}

}  // namespace corvane::util::detail
