#pragma once

#include "browser/browser_kit.h"

namespace corvane::session {

// A page's media watch (browser::form_watch_media_requests) for as long as this object
// lives: the page's requests for audio and video go to the handler and are failed, so the
// browser never downloads them. Ends the watch on the page it began on, whichever page is
// current by then; once it has ended, the handler is not called again.
class MediaWatch {
public:
    MediaWatch() = default;
    MediaWatch(browser::SessionId page, browser::MediaRequestHandler onRequest);
    ~MediaWatch();
    MediaWatch(MediaWatch&& other) noexcept;
    MediaWatch& operator=(MediaWatch&& other) noexcept;
    MediaWatch(const MediaWatch&) = delete;
    MediaWatch& operator=(const MediaWatch&) = delete;

    // False when there was no page to watch.
    bool Active() const { return page_ != 0; }

private:
    void End();

    browser::SessionId page_ = 0;
};

}  // namespace corvane::session
