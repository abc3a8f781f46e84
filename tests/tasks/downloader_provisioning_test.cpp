/*
 * Tests how a missing youtube.exe is fetched from a component server, checked against a SHA-256
 * and placed in the run folder's bin, with the form's labels telling the user the outcome. The
 * fixture serves random bytes from a local HTTP server and logs the requests, and Context ties a
 * fresh form to the temporary run folder. A transfer may outlast the call to Run, so tests that
 * expect one wait for TransferRunning to turn false before they look at labels or files. The last
 * test takes the same path through DownloadEngine and waits for Idle instead.
 */
#include "tasks/downloader_provisioning.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "tasks/download_engine.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"
#include "util/digest.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::WaitFor;

// Every caption 标签_组件更新 showed, in order.
class CaptionRecorder : public form::FormObserver {
public:
    explicit CaptionRecorder(form::FormModel& form)
        : form_(form), label_(form::ControlName("标签_组件更新").Index()) {}
    // The notice names just the control and the property, so the caption is read back from the
    // form. The lock is there because a transfer may change the label while the test asks for
    // Captions.
    void ControlChanged(std::size_t control, form::ControlProperty property) override {
        if (control == label_ && property == form::ControlProperty::kText) {
            std::lock_guard lock(mutex_);
            captions_.push_back(form_.TextAt(control));
        }
    }
    // Returns a copy, which the caller can walk through after the lock is released.
    std::vector<std::string> Captions() const {
        std::lock_guard lock(mutex_);
        return captions_;
    }

private:
    form::FormModel& form_;
    std::size_t label_;
    mutable std::mutex mutex_;
    std::vector<std::string> captions_;
};

TEST(ComponentSource, BareHostsArePlainHttpAndBaseAddressesStay) {
    const std::pair<const char*, const char*> cases[] = {
        {"files.example:8080", "http://files.example:8080/tarvel/bin/youtube.exe"},
        {"https://files.example/base/", "https://files.example/base/tarvel/bin/youtube.exe"},
        {"HTTP://files.example", "HTTP://files.example/tarvel/bin/youtube.exe"},
    };
    for (const auto& [server, expected] : cases) {
        EXPECT_EQ(ComponentSourceUrl(server), expected);
    }
    // The total comes first, then the amount received: 1 of 3 keeps its long fraction, while 4 of
    // 4 prints as 100 without decimals.
    EXPECT_EQ(ProgressCaption(3, 1), "组件更新进度:33.33333333333333%");
    EXPECT_EQ(ProgressCaption(4, 4), "组件更新进度:100%");
}

class ProvisioningTest : public ::testing::Test {
protected:
    ProvisioningTest() {
        // 3 * 1,048,576 + 17 = 3,145,745 bytes, so reading in round blocks leaves a short
        // remainder at the end.
        component_ = testing::RandomBytes(3 * 1024 * 1024 + 17, 11);
        server_.Routes().Get("/tarvel/bin/youtube.exe",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 seen_.Add(request);
                                 response.set_content(component_, "application/octet-stream");
                             });
        server_.Routes().Get("/missing/tarvel/bin/youtube.exe",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 seen_.Add(request);
                                 response.status = 404;
                                 response.set_content("not here", "text/plain");
                             });
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed start is
        // recorded here without ending the test.
        EXPECT_TRUE(server_.Start());
    }

    // An empty server means the fixture's own, given as host and port without a scheme.
    std::unique_ptr<form::AppContext> Context(std::string sha256, std::string server = {}) {
        form::AppConfig config;
        config.hosts.componentServer =
            server.empty() ? "127.0.0.1:" + std::to_string(server_.Port()) : server;
        config.downloaderSha256 = std::move(sha256);
        auto context = std::make_unique<form::AppContext>(run_.Path(), config, ui_);
        // Moved away from 0, so that a reset by Run can be told from a selection nobody touched.
        context->Form().SetSelection("组合框1", 4);
        context->Form().SetChecked("选择框_输出日志", true);
        return context;
    }
    std::filesystem::path Target() const { return run_.Path() / "bin" / "youtube.exe"; }
    // Catches partial or lock files left beside the target. A missing bin also gives true: with an
    // error code passed, the iterator does not throw but equals the end. Whether the target itself
    // exists must be checked separately.
    bool BinHoldsOnlyTheTarget() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(run_.Path() / "bin", error)) {
            if (entry.path() != Target()) {
                return false;
            }
        }
        return true;
    }

    // This and seen_ are declared before server_ and so destroyed after it, because the route
    // handlers use both through this.
    std::string component_;
    testing::HandlerLog seen_;
    test_support::LocalHttpServer server_;
    test_support::TempDir run_{"corvane-provision"};
    form::RecordingUiServices ui_;
};

TEST_F(ProvisioningTest, AMatchingDownloadBecomesTheExecutableDownloader) {
    auto context = Context(util::Sha256Hex(component_));
    CaptionRecorder captions(context->Form());
    // Added before Run, so that the first caption is not missed.
    context->Form().AddObserver(&captions);
    DownloaderProvisioning provisioning(*context);
    provisioning.Run();
    ASSERT_TRUE(WaitFor([&] { return !provisioning.TransferRunning(); }));

    EXPECT_EQ(context->Form().Selection("组合框1"), 0);
    EXPECT_EQ(context->Form().Text("标签_发布百家"), "下载组件缺失，正在更新。");
    EXPECT_EQ(context->Form().Text("标签_组件更新"), "组件下载完成。");
    EXPECT_EQ(ReadFile(Target()), component_);
    // An HTTP body carries no file mode, so the execute permission has to be set after the
    // download.
    const auto permissions = std::filesystem::status(Target()).permissions();
    EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
    EXPECT_TRUE(BinHoldsOnlyTheTarget());
    // The percentage rose to 100 before the final word. It is paced, so a quick transfer
    // may show no step before the last.
    const auto seen = captions.Captions();
    // Guards the index below: with fewer than two captions, the unsigned size() - 2 would wrap
    // around.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "组件更新进度:100%");
    EXPECT_TRUE(seen.front().starts_with("组件更新进度:"));
    // captions is destroyed before context, being declared after it, so the form must let go of
    // the pointer first.
    context->Form().RemoveObserver(&captions);
}

// The first case fails after a complete transfer, the second before any request is sent, and the
// third on a 404 although its checksum is right.
TEST_F(ProvisioningTest, AnythingButAVerifiedDownloadIsDeletedAndSaid) {
    struct Case {
        std::string sha256;
        std::string path;  // of the component server
        std::string caption;
        bool requested;
    };
    const std::vector<Case> cases = {
        {std::string(64, '0'), "", "组件校验失败（SHA-256 不符），已删除下载的文件。", true},
        {"", "", "未配置组件校验值（[downloader] Sha256），不下载组件。", false},
        {util::Sha256Hex(component_), "127.0.0.1:" + std::to_string(server_.Port()) + "/missing",
         "组件下载失败，已删除未完成的文件。", true},
    };
    for (const Case& c : cases) {
        // The log gathers the requests of all cases, so each case is measured against the count
        // before it.
        const std::size_t before = seen_.All().size();
        auto context = Context(c.sha256, c.path);
        DownloaderProvisioning provisioning(*context);
        provisioning.Run();
        ASSERT_TRUE(WaitFor([&] { return !provisioning.TransferRunning(); }));
        EXPECT_EQ(context->Form().Text("标签_组件更新"), c.caption);
        EXPECT_FALSE(std::filesystem::exists(Target())) << c.caption;
        EXPECT_TRUE(BinHoldsOnlyTheTarget()) << c.caption;
        EXPECT_EQ(seen_.All().size() > before, c.requested) << c.caption;
    }
}

TEST_F(ProvisioningTest, APresentDownloaderOrAMissingServerOnlyResetTheCategory) {
    // These bytes do not match the configured checksum, yet no request follows: a file that is
    // present is not verified again.
    testing::WriteFile(Target(), "anything");
    auto context = Context(util::Sha256Hex(component_));
    const std::string status = context->Form().Text("标签_发布百家");
    const std::string progress = context->Form().Text("标签_组件更新");
    DownloaderProvisioning(*context).Run();
    EXPECT_EQ(context->Form().Selection("组合框1"), 0);
    EXPECT_EQ(context->Form().Text("标签_发布百家"), status);
    EXPECT_EQ(context->Form().Text("标签_组件更新"), progress);
    EXPECT_TRUE(seen_.All().empty());

    // With the file still there, Run would stop at its presence and not reach the missing server
    // setting.
    std::filesystem::remove(Target());
    form::AppConfig config;
    form::AppContext unconfigured(run_.Path(), config, ui_);
    unconfigured.Form().SetChecked("选择框_输出日志", true);
    DownloaderProvisioning(unconfigured).Run();
    EXPECT_EQ(unconfigured.Form().Text("编辑框_日志"),
              "未配置组件服务器（ComponentServer），无法获取 bin/youtube.exe\r\n");
    EXPECT_EQ(unconfigured.Form().Text("标签_发布百家"), status);
}

TEST_F(ProvisioningTest, ReinitialisingTheEngineFetchesADeletedDownloaderAgain) {
    auto context = Context(util::Sha256Hex(component_));
    DownloadEngine engine(*context, nullptr);
    // Must come before the click on 按钮7 below, which needs its command registered.
    engine.RegisterCommands();
    engine.StartProvisioning();  // as the window's creation does
    ASSERT_TRUE(WaitFor([&] { return engine.Idle() && std::filesystem::exists(Target()); }));

    std::filesystem::remove(Target());
    // The first fetch left the same final caption here. Without clearing it, the check below would
    // pass even if the second fetch set none.
    context->Form().SetText("标签_组件更新", "");
    context->Form().Click("按钮7");
    ASSERT_TRUE(WaitFor([&] { return engine.Idle() && std::filesystem::exists(Target()); }));
    EXPECT_EQ(context->Form().Text("标签_组件更新"), "组件下载完成。");
    EXPECT_EQ(ReadFile(Target()), component_);
}

}  // namespace
}  // namespace corvane::tasks
