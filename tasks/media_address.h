#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "form/app_context.h"

namespace corvane::tasks {

// True for an http:// or https:// address: only such an address goes to the downloader,
// anything else could read as one of its options.
inline bool IsWebAddress(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

// A second way to a video's media address, given its id: empty when it finds none.
using PagePlayAddress = std::function<std::string(std::string_view videoId)>;

// The address of a video's media file: the one the article-information API gives for its
// id; when that gives none (no host or TtreqToken configured, an error, no renditions),
// the one `fromPage` finds (none when it is empty). Empty when neither gives one; why is
// logged. On a worker whose stop is requested it ends with util::WorkerStopped.
std::string ResolveMediaAddress(form::AppContext& context, const std::string& videoId,
                                const PagePlayAddress& fromPage);

}  // namespace corvane::tasks
