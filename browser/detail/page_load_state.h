#pragma once

namespace corvane::browser::detail {

// Whether a page has finished loading its current document, from the browser's events.
// A navigation the kit asked for counts as loading from the moment it is sent until the
// browser has answered it (the answer comes when the server's response arrives, after
// the main frame started loading); from then on the main frame's start/stop loading
// events tell. So a wait that begins right after a navigation never sees the previous
// document as loaded.
class PageLoadState {
public:
    void NavigationSent() noexcept { ++unanswered_; }
    void NavigationAnswered() noexcept {
        if (unanswered_ > 0) {
            --unanswered_;
        }
    }
    void MainFrameStartedLoading() noexcept { frameLoading_ = true; }
    void MainFrameStoppedLoading() noexcept { frameLoading_ = false; }
    // The page's renderer died: nothing will load any more.
    void Crashed() noexcept {
        unanswered_ = 0;
        frameLoading_ = false;
    }

    bool Loaded() const noexcept { return unanswered_ == 0 && !frameLoading_; }

private:
    int unanswered_ = 0;
    bool frameLoading_ = false;
};

}  // namespace corvane::browser::detail
