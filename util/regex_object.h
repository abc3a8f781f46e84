#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corvane::util {

// One pattern, the subject it last ran over and the match list, over PCRE2 in UTF mode
// (JIT where available). The dialect is the ECMAScript-like one of the program's patterns:
// lazy quantifiers, (?:...), \w \s \S, [\s\S], {m,n}, ^ and $ per line in multi-line mode,
// and "." never crossing a line end ("\n", "\r", U+2028, U+2029). Broken UTF-8 in a
// subject is read as U+FFFD. Made fresh by its user for one task; not shared.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // Compiles `pattern` (each "#引号" → '"' when `quoteMarks`) and runs it over `subject`.
    // True for every valid pattern, also when nothing matched; false for an invalid one,
    // and for a run that hit the engine's backtracking or memory limits.
    bool Create(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                bool multiline = true, bool global = true, bool quoteMarks = false);

    // Text of match `matchIndex` (from 1); empty when there is no such match.
    std::string MatchText(int matchIndex) const;

    // Text of group `groupIndex` (from 1) in match `matchIndex` (from 1); empty when the
    // match or the group does not exist or the group did not take part.
    std::string SubMatchText(int matchIndex, int groupIndex) const;

    // The subject with the matches replaced ("$1".."$99", "$&", "$$" as in ECMAScript);
    // every match when global, else the first. Empty after a failed Create.
    std::string Replace(std::string_view replacement = {}) const;

    int MatchCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane::util
