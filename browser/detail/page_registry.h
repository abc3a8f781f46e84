#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/detail/page_load_state.h"
#include "browser/kit_types.h"
#include "browser/view_types.h"

namespace corvane::browser::detail {

// The kit's pages: which browser each belongs to, the browser's name for it, and which
// page of each browser is the active one. Plain bookkeeping with no browser, pipe or
// thread behind it, so its rules can be followed step by step.
//
// Not thread-safe: the kit calls it only under its own mutex. A lock of its own would
// not make the kit simpler, because the kit's answers join a page with the browser's
// connection, and waiting for a page to load watches the page's state under the kit's
// mutex; with two locks those would need both, in a fixed order, or see a page that
// has already gone.
class PageRegistry {
public:
    struct Page {
        BrowserId browser = 0;
        std::string cdpSession;  // the browser's name for the page's flattened session
        std::string targetId;    // also the id of the page's main frame
        bool ready = false;      // set up and reported
        // Kept with the page so that they go when the page goes.
        bool interceptApplied = false;
        PageLoadState load;
        FrameHandler onFrame;  // a running screencast's handler
    };

    // What a browser left behind when it was lost.
    struct LostBrowser {
        SessionId active = 0;          // the page that was active then
        std::vector<SessionId> pages;  // every page it had, now forgotten
    };

    // A browser whose pages may attach, with no page yet ready. Adding a known one starts
    // its record afresh (its pages stay).
    void AddBrowser(BrowserId browser);
    // Forgets the browser; its pages should have gone with LoseBrowser before.
    void RemoveBrowser(BrowserId browser);
    bool Knows(BrowserId browser) const;
    // Known and not lost.
    bool Connected(BrowserId browser) const;

    // The browser lost its connection: its pages are forgotten and it has no active page
    // any more. Nothing when the browser is unknown or already lost.
    std::optional<LostBrowser> LoseBrowser(BrowserId browser);

    // A new page of a connected browser gets the next session number; 0 when the browser
    // is unknown or lost. Numbers start at 1 and are never given out twice.
    SessionId Attach(BrowserId browser, std::string cdpSession, std::string targetId);
    // The page goes; when it was the active one, the newest ready page of its browser takes
    // over (none when there is no ready page). Returns the page's session number, or 0
    // when the browser has no page of that name.
    SessionId Detach(BrowserId browser, std::string_view cdpSession);

    // The page is set up: it becomes the browser's active page, since a popup or a new tab
    // takes over as soon as calls on it can work. True when it is the first page of its
    // browser to get ready; nothing when the page or its browser is gone.
    std::optional<bool> MarkReady(SessionId session);
    // The program chose the page: it becomes its browser's active page, ready or not.
    // False when the page or its browser is gone.
    bool Activate(SessionId session);

    // The browser's active page; 0 when it has none, is unknown or lost.
    SessionId Active(BrowserId browser) const;
    // The page the browser calls `cdpSession`; 0 when there is none.
    SessionId SessionOf(BrowserId browser, std::string_view cdpSession) const;
    // The page's browser; 0 when the page is unknown.
    BrowserId BrowserOf(SessionId session) const;
    Page* Find(SessionId session);
    const Page* Find(SessionId session) const;
    // The pages, in session order, for which `which` holds.
    std::vector<SessionId> Sessions(const std::function<bool(const Page&)>& which) const;

private:
    struct BrowserPages {
        SessionId active = 0;
        bool connected = true;
        bool firstPageReady = false;
    };
    struct Entry {
        Page page;
        std::uint64_t attachOrder = 0;
    };

    void ChooseActivePage(BrowserId id, BrowserPages& browser);

    std::map<BrowserId, BrowserPages> browsers_;
    std::map<SessionId, Entry> pages_;
    SessionId nextSession_ = 1;
    std::uint64_t nextAttachOrder_ = 1;
};

}  // namespace corvane::browser::detail
