/*
 * Picks the highest-ranked usable media address out of parsed play information. ReadPlayStreams
 * tries the named members of video_list first and turns to the dynamic_video arrays, which hold
 * picture and sound apart, only when that finds nothing. Both list readers rank each entry, pass
 * its main_url through MediaAddressOf and let Consider keep the best.
 */
#include "net/play_streams.h"

#include <algorithm>
#include <tuple>

#include "util/base64.h"
#include "util/json_document_reader.h"
#include "util/text.h"

namespace corvane::net {

namespace {

// Spaces, control characters and bytes above '~' are refused whether char is signed or not: a
// negative value fails the first comparison, a large one the second.
bool IsWebAddress(std::string_view text) {
    if (!text.starts_with("http://") && !text.starts_with("https://")) {
        return false;
    }
    for (const char c : text) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// An empty path gives the bare member name, with no leading dot.
std::string Join(std::string_view path, std::string_view member) {
    std::string joined(path);
    if (!joined.empty()) {
        joined += '.';
    }
    joined += member;
    return joined;
}

// A number the site may write as a number or as text ("720", "720p").
long long NumberAt(const util::JsonDocumentReader& info, const std::string& path) {
    // A result of 0 counts as no number, so the text form is tried next.
    if (const int number = info.GetInt(path); number != 0) {
        return number;
    }
    return util::LeadingInteger(info.GetString(path));
}

// How one stream ranks against the others of its list: higher is better.
using Rank = std::tuple<long long, long long, long long>;

struct Candidate {
    Rank rank{-1, -1, -1};
    std::string address;
};

// Ranks compare from left to right, so {720, 0, 1} beats {480, 9, 9}. On a tie the earlier entry
// stays. The first usable address is taken whatever its rank, and an empty one never wins.
void Consider(Candidate& best, Rank rank, std::string address) {
    if (!address.empty() && (best.address.empty() || rank > best.rank)) {
        best = {rank, std::move(address)};
    }
}

std::string BestOfVideoList(const util::JsonDocumentReader& info, const std::string& list) {
    Candidate best;
    for (const std::string& name : info.MemberNames(list)) {
        // Member names may hold anything; a dot in one would read as a path step.
        if (name.find_first_of(".[]/\\") != std::string::npos) {
            continue;
        }
        const std::string rendition = Join(list, name);
        // A name without digits gives npos; clamping it to the size keeps substr from throwing.
        // For "video_3" the rank's last part is 3, which matters only when height and definition
        // are equal.
        const std::size_t digits = std::min(name.find_first_of("0123456789"), name.size());
        Consider(best,
                 {NumberAt(info, Join(rendition, "vheight")),
                  NumberAt(info, Join(rendition, "definition")),
                  util::LeadingInteger(std::string_view(name).substr(digits))},
                 MediaAddressOf(info.GetString(Join(rendition, "main_url"))));
    }
    return best.address;
}

std::string BestOfStreamArray(const util::JsonDocumentReader& info, const std::string& array,
                              bool picture) {
    Candidate best;
    const int count = info.Count(array);
    for (int i = 0; i < count; ++i) {
        const std::string stream = array + "[" + std::to_string(i) + "]";
        const long long bitrate = NumberAt(info, Join(stream, "bitrate"));
        // Pictures rank by height before bitrate, so 1080 lines at a low bitrate beat 720 at a
        // high one; sound has only its bitrate.
        const Rank rank = picture ? Rank{NumberAt(info, Join(stream, "vheight")),
                                         NumberAt(info, Join(stream, "definition")), bitrate}
                                  : Rank{bitrate, 0, 0};
        Consider(best, rank, MediaAddressOf(info.GetString(Join(stream, "main_url"))));
    }
    return best.address;
}

}  // namespace

std::string MediaAddressOf(std::string_view mainUrl) {
    if (IsWebAddress(mainUrl)) {
        return std::string(mainUrl);
    }
    std::string decoded = util::DecodeBase64Text(mainUrl);
    // The decoded bytes are a C string: a zero byte (filler of an unpadded text) ends it.
    if (const std::size_t end = decoded.find('\0'); end != std::string::npos) {
        decoded.resize(end);
    }
    // Text that decodes to something other than a web address becomes empty, which Consider then
    // skips.
    return IsWebAddress(decoded) ? decoded : std::string();
}

PlayStreams ReadPlayStreams(const util::JsonDocumentReader& info, std::string_view path) {
    PlayStreams streams;
    streams.video = BestOfVideoList(info, Join(path, "video_list"));
    if (streams.Found()) {
        return streams;
    }
    const std::string dynamic = Join(path, "dynamic_video");
    streams.video = BestOfStreamArray(info, Join(dynamic, "dynamic_video_list"), true);
    streams.audio = BestOfStreamArray(info, Join(dynamic, "dynamic_audio_list"), false);
    // Sound without a picture is dropped, so a result from the arrays never holds audio alone.
    if (streams.video.empty()) {
        streams.audio.clear();
    }
    return streams;
}

}  // namespace corvane::net
