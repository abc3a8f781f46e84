#pragma once

#include <string>
#include <string_view>

namespace corvane::util {
class JsonDocumentReader;
}

namespace corvane::net {

// Where a video's media lie: one file with picture and sound, or the two apart.
struct PlayStreams {
    std::string video;  // the media file; only its picture when `audio` is set
    std::string audio;  // its sound, to be joined with `video`; empty when `video` has both

    bool Found() const { return !video.empty(); }
    bool operator==(const PlayStreams&) const = default;
};

// The address a rendition's main_url stands for: the text itself when it already is an
// http(s) address, else its Base64 decoding when that is one. Empty otherwise: the site has
// been seen sending main_url values that decode to bytes rather than an address, and only
// printable ASCII without blanks counts as an address here.
std::string MediaAddressOf(std::string_view mainUrl);

// Reads the play information the site keeps for a video, wherever it keeps it (inside the
// article API's answer, in a video page's state), from the object at `path` of `info`:
//   video_list     renditions with picture and sound, named "video_1" … as the site likes;
//   dynamic_video  picture streams in dynamic_video_list, sound in dynamic_audio_list.
// Of the usable renditions (those whose main_url stands for an address) the highest wins:
// by vheight, else by the number in definition ("720p"), else by the number in its name.
// Only when video_list offers none, the best usable picture stream (ranked alike, then by
// bitrate) with the best usable sound stream (by bitrate) are taken; a picture stream
// without any sound stream is taken alone. Nothing usable: both empty.
PlayStreams ReadPlayStreams(const util::JsonDocumentReader& info, std::string_view path);

}  // namespace corvane::net
