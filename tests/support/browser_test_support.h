#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/browser_kit.h"
#include "tests/support/local_http_server.h"
#include "tests/support/temp_dir.h"

// What the browser kit's suites share: the recorded ready and lost reports, a headless
// start in a fresh profile, and the local pages every suite loads.
namespace corvane::browser::testing {

struct Report {
    SessionId session = 0;
    BrowserId browser = 0;
    int mark = 0;
};

// Reports of one handler kind, as the kit delivered them.
class Reports {
public:
    void Add(const Report& report);
    std::vector<Report> All() const;
    // Waits up to `bound` for a report that satisfies `match`.
    bool WaitFor(const std::function<bool(const Report&)>& match,
                 std::chrono::milliseconds bound = std::chrono::seconds(20)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<Report> reports_;
};

Reports& ReadyReports();
Reports& LostReports();

// form_global_init with the default browser and handlers that record into the above.
void InitKitRecording();

// A headless browser in its own profile folder, with its first page ready.
struct HeadlessBrowser {
    std::unique_ptr<test_support::TempDir> profile;
    BrowserStartResult start;
    SessionId firstPage = 0;
};
HeadlessBrowser StartHeadless(const std::vector<std::string>& extraSwitches = {});

// Polls `condition` every 50 ms for up to `bound`.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(15));

// The local site every suite loads: fixed pages (see the .cpp) plus the author
// video-list API, whose hits it counts.
class TestSite {
public:
    TestSite();
    bool Start() { return server_.Start(); }
    std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }
    int ApiHits() const;
    static const char* ApiBody();

private:
    test_support::LocalHttpServer server_;
    std::shared_ptr<std::atomic<int>> apiHits_;
};

// The site and one headless browser for every test of a suite; each test starts on the
// browser's first page. Suites of one executable that build on this share its storage,
// which holds because suites run one after another and each tears down what it set up.
class HeadlessBrowserSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static inline std::unique_ptr<TestSite> site_;
    static inline bool siteStarted_ = false;
    static inline std::unique_ptr<HeadlessBrowser> browser_;
    SessionId session_ = 0;
};

}  // namespace corvane::browser::testing
