/*
 * Checks three kinds of library call: the version question, the log handler and the run folder
 * that relative profile folders are placed under. The log handler and the run folder are set for
 * the whole kit, not passed to a start, so a test that sets one clears it again. The recorder does
 * so in its destructor, the run folder test by a call of its own.
 */
#include "browser/library_calls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "browser/browser_kit.h"
#include "tests/support/browser_test_support.h"
#include "tests/support/temp_dir.h"

namespace corvane::browser {
namespace {

TEST(LibraryCallsTest, AnswersItsVersionAndNothingElse) {
    struct Case {
        const char* module;
        const char* question;
        std::string answer;
    };
    // Module and question must both match exactly, case included: "Version" and "OwlForm" each get
    // the empty answer.
    const Case cases[] = {
        {"owlform", "version", "5.6.21"}, {"owlform", "Version", ""}, {"OwlForm", "version", ""},
        {"other", "version", ""},         {"owlform", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(form_common_api(c.module, c.question), c.answer) << c.module << "/" << c.question;
    }
}

// Collects the kit's log texts while it lives; leaves the kit without a handler after.
class LogRecorder {
public:
    LogRecorder() {
        // The handler keeps a pointer to this recorder, so it must be unregistered before the
        // members it writes to are destroyed; the destructor's body runs before that.
        form_logcall([this](std::string_view text) {
            std::lock_guard lock(mutex_);
            texts_.emplace_back(text);
        });
    }
    ~LogRecorder() { form_logcall(nullptr); }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

TEST(LibraryCallsTest, AFailedStartIsLoggedThroughTheLogHandler) {
    LogRecorder log;
    BrowserStartOptions options;  // no profile folder: the start cannot work
    options.headless = true;
    const auto start = form_browser_start("", options);
    ASSERT_FALSE(start.Ok());
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(start.error), std::string::npos);

    form_logcall(nullptr);
    form_browser_start("", options);
    EXPECT_EQ(log.Texts().size(), 1u);  // dropped once the handler is gone
}

TEST(LibraryCallsTest, ARelativeProfileFolderIsPlacedBelowTheRunFolder) {
    testing::InitKitRecording();
    test_support::TempDir runFolder("corvane-run-dir");
    form_set_run_dir(runFolder.Path());
    BrowserStartOptions options;
    options.profileFolder = "huancun/vesko100";
    options.headless = true;
    const auto start = form_browser_start("", options);
    // Cleared ahead of the assertion, since a failing ASSERT leaves the test at once and the
    // setting would stay for later tests.
    form_set_run_dir({});
    ASSERT_TRUE(start.Ok()) << start.error;
    EXPECT_TRUE(std::filesystem::is_directory(runFolder.Path() / "huancun" / "vesko100"));
    form_close_browsers();
}

}  // namespace
}  // namespace corvane::browser
