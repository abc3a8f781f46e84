/*
 * Keeps two maps, browsers by id and pages by session number, and maintains each browser's active
 * page across them. A page enters through Attach, becomes active through MarkReady or Activate,
 * and leaves through Detach or LoseBrowser. Session number 0 stands for no page throughout. A
 * browser's record outlives the loss of its connection until RemoveBrowser, which is how a lost
 * browser is told from an unknown one.
 */
#include "browser/detail/page_registry.h"

#include <utility>

namespace corvane::browser::detail {

void PageRegistry::AddBrowser(BrowserId browser) {
    // Assignment replaces an existing record, so a lost browser counts as connected again and its
    // next ready page as the first.
    browsers_[browser] = BrowserPages{};
}

void PageRegistry::RemoveBrowser(BrowserId browser) {
    browsers_.erase(browser);
}

bool PageRegistry::Knows(BrowserId browser) const {
    return browsers_.count(browser) != 0;
}

bool PageRegistry::Connected(BrowserId browser) const {
    const auto it = browsers_.find(browser);
    return it != browsers_.end() && it->second.connected;
}

std::optional<PageRegistry::LostBrowser> PageRegistry::LoseBrowser(BrowserId browser) {
    const auto it = browsers_.find(browser);
    if (it == browsers_.end() || !it->second.connected) {
        return std::nullopt;
    }
    // The record stays with this flag off, so a second loss of the same browser returns nothing
    // and Attach refuses late pages.
    it->second.connected = false;
    LostBrowser lost;
    lost.active = it->second.active;
    for (auto page = pages_.begin(); page != pages_.end();) {
        if (page->second.page.browser == browser) {
            lost.pages.push_back(page->first);
            // erase returns the following entry, which keeps the loop valid while it removes
            // pages.
            page = pages_.erase(page);
        } else {
            ++page;
        }
    }
    return lost;
}

SessionId PageRegistry::Attach(BrowserId browser, std::string cdpSession, std::string targetId) {
    // A page of a lost browser is never set up, and losing the browser already dropped
    // its pages: taking one now would keep it for the life of the process.
    if (!Connected(browser)) {
        return 0;
    }
    const SessionId session = nextSession_++;
    Entry entry;
    entry.page.browser = browser;
    entry.page.cdpSession = std::move(cdpSession);
    entry.page.targetId = std::move(targetId);
    entry.attachOrder = nextAttachOrder_++;
    pages_.emplace(session, std::move(entry));
    return session;
}

SessionId PageRegistry::Detach(BrowserId browser, std::string_view cdpSession) {
    const SessionId session = SessionOf(browser, cdpSession);
    if (session == 0) {
        return 0;
    }
    // The page is erased before a successor is chosen, so it cannot be picked again. `session` is
    // a copy and remains valid for the comparison and the return.
    pages_.erase(session);
    if (const auto it = browsers_.find(browser);
        it != browsers_.end() && it->second.active == session) {
        ChooseActivePage(browser, it->second);
    }
    return session;
}

void PageRegistry::ChooseActivePage(BrowserId id, BrowserPages& browser) {
    browser.active = 0;
    // Attach orders start at 1, so 0 is below each of them. With ready pages of order 2 and 4 and
    // an unready one of order 5, order 4 wins; with no ready page, `active` stays 0.
    std::uint64_t newest = 0;
    for (const auto& [session, entry] : pages_) {
        if (entry.page.browser == id && entry.page.ready && entry.attachOrder > newest) {
            newest = entry.attachOrder;
            browser.active = session;
        }
    }
}

std::optional<bool> PageRegistry::MarkReady(SessionId session) {
    const auto page = pages_.find(session);
    if (page == pages_.end()) {
        return std::nullopt;
    }
    const auto browser = browsers_.find(page->second.page.browser);
    if (browser == browsers_.end()) {
        return std::nullopt;
    }
    page->second.page.ready = true;
    browser->second.active = session;
    // The flag belongs to the browser and is not reset when pages go, so this is true once per
    // AddBrowser, even if the first page has since been detached.
    const bool first = !browser->second.firstPageReady;
    browser->second.firstPageReady = true;
    return first;
}

bool PageRegistry::Activate(SessionId session) {
    const auto page = pages_.find(session);
    if (page == pages_.end()) {
        return false;
    }
    const auto browser = browsers_.find(page->second.page.browser);
    if (browser == browsers_.end()) {
        return false;
    }
    browser->second.active = session;
    return true;
}

SessionId PageRegistry::Active(BrowserId browser) const {
    const auto it = browsers_.find(browser);
    // LoseBrowser leaves the old number in `active`, so the connection has to be checked before it
    // is handed out.
    return it == browsers_.end() || !it->second.connected ? 0 : it->second.active;
}

SessionId PageRegistry::SessionOf(BrowserId browser, std::string_view cdpSession) const {
    for (const auto& [session, entry] : pages_) {
        // The browser is compared too, so equal session names in two browsers stay apart.
        if (entry.page.browser == browser && entry.page.cdpSession == cdpSession) {
            return session;
        }
    }
    return 0;
}

BrowserId PageRegistry::BrowserOf(SessionId session) const {
    const auto* page = Find(session);
    return page == nullptr ? 0 : page->browser;
}

// The pointer stays valid while other pages come and go, since std::map does not move its entries,
// but it dangles once this page is erased. Use it only while the kit's mutex is held.
PageRegistry::Page* PageRegistry::Find(SessionId session) {
    const auto it = pages_.find(session);
    return it == pages_.end() ? nullptr : &it->second.page;
}

const PageRegistry::Page* PageRegistry::Find(SessionId session) const {
    const auto it = pages_.find(session);
    return it == pages_.end() ? nullptr : &it->second.page;
}

std::vector<SessionId> PageRegistry::Sessions(const std::function<bool(const Page&)>& which) const {
    std::vector<SessionId> sessions;
    for (const auto& [session, entry] : pages_) {
        if (which(entry.page)) {
            sessions.push_back(session);
        }
    }
    return sessions;
}

}  // namespace corvane::browser::detail
