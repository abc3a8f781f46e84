#pragma once

#include <string>
#include <string_view>

#include "net/play_streams.h"

namespace corvane::tasks {

// True for an http:// or https:// address: only such an address goes to the downloader,
// anything else could read as one of its options.
inline bool IsWebAddress(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

// What a download fetches: the video's streams, and the page to name as their Referer when
// they were taken from a page's own request (a media server may refuse them without it).
struct MediaSource {
    net::PlayStreams streams;
    std::string referer;

    bool Found() const { return streams.Found(); }
};

}  // namespace corvane::tasks
