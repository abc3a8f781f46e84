/*
 * A non-zero page_ means this object owns a watch: it is set only when the kit accepts, and moving
 * hands it over.
 */
#include "session/media_watch.h"

#include <utility>

namespace corvane::session {

MediaWatch::MediaWatch(browser::SessionId page, browser::MediaRequestHandler onRequest) {
    if (page != 0 && browser::form_watch_media_requests(page, std::move(onRequest))) {
        page_ = page;
    }
}

MediaWatch::~MediaWatch() {
    End();
}

MediaWatch::MediaWatch(MediaWatch&& other) noexcept : page_(std::exchange(other.page_, 0)) {}

MediaWatch& MediaWatch::operator=(MediaWatch&& other) noexcept {
    if (this != &other) {
        End();
        page_ = std::exchange(other.page_, 0);
    }
    return *this;
}

void MediaWatch::End() {
    if (page_ != 0) {
        // The empty handler ends the watch; page_ is zeroed before the call, so a second End does
        // nothing.
        browser::form_watch_media_requests(std::exchange(page_, 0), {});
    }
}

}  // namespace corvane::session
