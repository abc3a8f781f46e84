#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace corvane::util::detail {

// Offset of a group that did not take part in a match.
inline constexpr std::size_t kUnsetOffset = static_cast<std::size_t>(-1);

// One compiled pattern of the program's dialect (see regex_dialect.h) over PCRE2 in UTF
// mode, JIT-compiled where the platform allows. Immutable once built, so one program may
// serve several threads at once; each run brings its own match data.
class RegexProgram {
public:
    RegexProgram(std::string_view pattern, bool caseSensitive, bool multiline);
    ~RegexProgram();
    RegexProgram(const RegexProgram&) = delete;
    RegexProgram& operator=(const RegexProgram&) = delete;
    RegexProgram(RegexProgram&&) noexcept;
    RegexProgram& operator=(RegexProgram&&) noexcept;

    bool valid() const;
    bool jitCompiled() const;
    // Capturing groups of the pattern, not counting the whole match.
    int groupCount() const;

    // The start and end offsets of the whole match and of each group, in pairs.
    using MatchVisitor = std::function<void(std::span<const std::size_t> offsets)>;

    // Runs over `subject`, which must be valid UTF-8: the first match, or with `global`
    // every match from left to right, an empty match moving the next search on by one
    // character as in ECMAScript. False when the pattern is invalid or a match ran into
    // the engine's resource limits; the visitor has then seen the matches before that.
    bool ForEachMatch(std::string_view subject, bool global, const MatchVisitor& visit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Switches JIT compilation off (or on again) for programs built from now on, process-wide.
// Measurements use it to compare JIT with the interpreter; the program never does.
void SetRegexJitEnabled(bool enabled);

}  // namespace corvane::util::detail
