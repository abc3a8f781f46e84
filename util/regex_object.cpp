/*
 * Runs a pattern over a subject once and keeps the matches as byte offsets, from which the later
 * calls cut their text. Create fills a new State and installs it after the whole run has
 * succeeded, so the readers see either a complete result or none. With no State they answer with
 * empty text or a count of 0. Replace walks the same offsets and lets State expand the "$" forms
 * for each match.
 */
#include "util/regex_object.h"

#include <span>
#include <vector>

#include "util/charset.h"
#include "util/detail/quote_marks.h"
#include "util/detail/regex_program.h"

namespace corvane::util {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Owns the subject because the offsets index into this exact text; changing one without the other
// would make Piece cut in the wrong places.
struct RegexObject::State {
    std::string subject;
    // Start and end offsets of every match and of its groups, `stride` values per match.
    std::vector<std::size_t> offsets;
    // Two offsets for the whole match plus two per group: three groups give (3 + 1) * 2 = 8.
    std::size_t stride = 2;

    std::size_t matchCount() const { return offsets.size() / stride; }

    // The caller must pass a match and group that exist. With a stride of 4, match 1 and group 1
    // read offsets[6] and offsets[7]. The view lasts as long as `subject`.
    std::string_view Piece(std::size_t match, std::size_t group) const {
        const std::size_t begin = offsets[match * stride + group * 2];
        const std::size_t end = offsets[match * stride + group * 2 + 1];
        // A group that took no part has kUnsetOffset here. Refusing end < begin keeps the unsigned
        // length from wrapping round.
        if (begin == detail::kUnsetOffset || end == detail::kUnsetOffset || end < begin) {
            return {};
        }
        return std::string_view(subject).substr(begin, end - begin);
    }

    // Match and group counted from 1 and 0 (the whole match); empty when absent.
    std::string Text(int matchIndex, int groupIndex) const {
        if (matchIndex < 1 || groupIndex < 0) {
            return {};
        }
        const auto match = static_cast<std::size_t>(matchIndex - 1);
        const auto group = static_cast<std::size_t>(groupIndex);
        // stride / 2 counts the whole match too, so the highest group number is stride / 2 - 1.
        if (match >= matchCount() || group >= stride / 2) {
            return {};
        }
        return std::string(Piece(match, group));
    }

    // ECMAScript's replacement syntax: "$$", "$&", "$`", "$'", "$n" and "$nn" (the longer
    // group number that exists wins); anything else after "$" stays as written.
    void AppendReplacement(std::string& out, std::string_view replacement,
                           std::size_t match) const {
        const std::size_t groups = stride / 2 - 1;
        const std::string_view whole = subject;
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            if (c != '$' || i + 1 == replacement.size()) {
                out += c;
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out += '$';
                ++i;
            } else if (next == '&') {
                out += Piece(match, 0);
                ++i;
            } else if (next == '`') {
                out += whole.substr(0, offsets[match * stride]);
                ++i;
            } else if (next == '\'') {
                out += whole.substr(offsets[match * stride + 1]);
                ++i;
            } else if (IsDigit(next)) {
                const std::size_t one = static_cast<std::size_t>(next - '0');
                const bool hasSecond = i + 2 < replacement.size() && IsDigit(replacement[i + 2]);
                const std::size_t two =
                    hasSecond ? one * 10 + static_cast<std::size_t>(replacement[i + 2] - '0') : 0;
                // With 3 groups "$12" fails this test and becomes group 1 followed by "2"; with 12
                // groups it is group 12. "$01" is group 1 by way of the two-digit form.
                if (hasSecond && two >= 1 && two <= groups) {
                    out += Piece(match, two);
                    i += 2;
                } else if (one >= 1 && one <= groups) {
                    out += Piece(match, one);
                    ++i;
                } else {
                    // The digit is not skipped, so the next round copies it: "$0" stays "$0".
                    out += c;
                }
            } else {
                out += c;
            }
        }
    }
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;

bool RegexObject::Create(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool quoteMarks) {
    // Dropped first, so that a failed Create does not leave the matches of an earlier one
    // readable.
    state_.reset();
    std::string storage;
    const detail::RegexProgram program(
        quoteMarks ? detail::WithQuoteMarks(pattern, storage) : pattern, caseSensitive, multiline);
    if (!program.valid()) {
        return false;
    }
    auto state = std::make_unique<State>();
    // Broken bytes become U+FFFD, as they would on the way into any Unicode engine.
    state->subject = IsValidUtf8(subject) ? std::string(subject) : MakeValidUtf8(subject);
    state->stride = (static_cast<std::size_t>(program.groupCount()) + 1) * 2;
    const bool ran =
        program.ForEachMatch(state->subject, global, [&](std::span<const std::size_t> offsets) {
            state->offsets.insert(state->offsets.end(), offsets.begin(), offsets.end());
        });
    // Matches found before the engine gave up go away with the local state.
    if (!ran) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

std::string RegexObject::MatchText(int matchIndex) const {
    return state_ ? state_->Text(matchIndex, 0) : std::string();
}

std::string RegexObject::SubMatchText(int matchIndex, int groupIndex) const {
    // Group 0 is turned away here because Text would answer it with the whole match.
    return state_ && groupIndex >= 1 ? state_->Text(matchIndex, groupIndex) : std::string();
}

std::string RegexObject::Replace(std::string_view replacement) const {
    if (!state_) {
        return {};
    }
    const std::string_view subject = state_->subject;
    std::string out;
    out.reserve(subject.size());
    // End of the subject text already dealt with. For "a1b2" with both digits matched and "<$&>"
    // as replacement, the gaps "a" and "b" are copied between the pieces, giving "a<1>b<2>".
    std::size_t copied = 0;
    for (std::size_t match = 0; match < state_->matchCount(); ++match) {
        const std::size_t begin = state_->offsets[match * state_->stride];
        const std::size_t end = state_->offsets[match * state_->stride + 1];
        // Without this test begin - copied could wrap to a huge length.
        if (begin < copied || end < begin) {
            continue;  // only \K can make matches overlap; keep the text in order
        }
        out.append(subject, copied, begin - copied);
        state_->AppendReplacement(out, replacement, match);
        copied = end;
    }
    // The text behind the last match, or the whole subject when nothing matched.
    out.append(subject, copied);
    return out;
}

int RegexObject::MatchCount() const {
    return state_ ? static_cast<int>(state_->matchCount()) : 0;
}

}  // namespace corvane::util
