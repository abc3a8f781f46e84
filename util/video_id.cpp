#include "util/video_id.h"

namespace corvane::util {

namespace {

constexpr std::size_t kIdDigits = 19;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the run of digits that starts at `start`.
std::size_t DigitRun(std::string_view text, std::size_t start) {
    std::size_t end = start;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - start;
}

bool IsIdRun(std::string_view text, std::size_t start, std::size_t length) {
    return length == kIdDigits && (text[start] == '6' || text[start] == '7');
}

// The id an "id=" query parameter holds, when the text has one.
std::string_view EpisodeId(std::string_view text) {
    for (std::size_t at = text.find("id="); at != std::string_view::npos;
         at = text.find("id=", at + 1)) {
        if (at == 0 || (text[at - 1] != '?' && text[at - 1] != '&')) {
            continue;
        }
        const std::size_t start = at + 3;
        const std::size_t length = DigitRun(text, start);
        if (IsIdRun(text, start, length)) {
            return text.substr(start, length);
        }
    }
    return {};
}

}  // namespace

std::string FindVideoId(std::string_view text) {
    if (const std::string_view episode = EpisodeId(text); !episode.empty()) {
        return std::string(episode);
    }
    std::size_t at = 0;
    while (at < text.size()) {
        if (!IsDigit(text[at])) {
            ++at;
            continue;
        }
        const std::size_t length = DigitRun(text, at);
        if (IsIdRun(text, at, length)) {
            return std::string(text.substr(at, length));
        }
        at += length;  // a longer or shorter number holds no id anywhere inside it
    }
    return {};
}

}  // namespace corvane::util
