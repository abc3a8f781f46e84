#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// The site's video (article) id in a text: 19 digits beginning with 6 or 7, standing on
// their own (no digit before or after). The first digits of an id are its publication
// time, so ids passed 7×10^18 in August 2021 and every video since begins with 7.
//
// A text may be a bare id, or any address or path the site writes for a video: "/<id>",
// "/video/<id>", "/i<id>/", and a series episode "/<album id>?id=<episode id>", where the
// episode id, not the album's, names the video. So an "id" query parameter holding an id
// wins over the first id in the text. Empty when the text names no id.
std::string FindVideoId(std::string_view text);

}  // namespace corvane::util
