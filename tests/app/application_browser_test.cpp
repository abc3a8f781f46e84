#include "app/application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/recording_ui_services.h"
#include "tests/support/session_test_support.h"
#include "tests/support/temp_dir.h"
#include "util/base64.h"

namespace corvane::app {
namespace {

using namespace std::chrono_literals;
using session::testing::Eventually;

// What a user does first: 无界面模式, then 启动浏览器, and waits until the browser is ready.
bool StartHeadlessBrowser(form::FormModel& form) {
    form.SetChecked("选择框_无界面", true);
    form.Click("按钮3");
    return Eventually(
        [&] { return form.Text("标签_浏览器提示").rfind("浏览器已就绪，会话id：", 0) == 0; });
}

// The program started over a local site: the browser, the address watcher and the Haokan
// check at admission are wired by the window's creation steps.
TEST(ApplicationBrowserTest, CreationWiresTheBrowserTheAddressWatcherAndTheHaokanCheck) {
    session::testing::SecureTestSite site;
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    site.Routes().Get(
        "/videoui/page/search", [](const httplib::Request& request, httplib::Response& response) {
            // Every title shows twice: a look-alike.
            const std::string title = request.get_param_value("query");
            response.set_content(
                "<!DOCTYPE html><html><body><p>" + title + "</p><p>" + title + "</p></body></html>",
                "text/html; charset=utf-8");
        });
    ASSERT_TRUE(site.Start());
    test_support::TempDir runFolder("corvane-application-browser");
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), site.Config(), ui);
    Application application(context, [] {});
    application.RunCreationSteps();
    form::FormModel& form = context.Form();

    ASSERT_TRUE(StartHeadlessBrowser(form)) << form.Text("标签_浏览器提示");
    EXPECT_TRUE(Eventually([&] { return form.Text("编辑框_网址") == site.Url("/"); }, 10s));

    form.SetChecked("选择框_输出日志", true);
    form.SetChecked("选择框_雷同检测_好看视频", true);
    tasks::DownloadTask task;
    task.title = "雷同的标题";
    task.articleId = "7000000000000000001";
    EXPECT_FALSE(application.Tasks().AddTask(task));
    EXPECT_NE(form.Text("编辑框_日志").find("此内容在好看视频有雷同项，不添加任务：雷同的标题"),
              std::string::npos);
    EXPECT_FALSE(
        std::filesystem::exists(runFolder.Path() / "data" / "dai" / "7000000000000000001.json"));
    EXPECT_EQ(form.RowCount("超级列表框1"), 0u);
    browser::form_close_browsers();
}

// With no article API configured, the download worker of the program as started finds the
// media address in the video's page, in the browser the user started, and hands it to the
// downloader.
TEST(ApplicationBrowserTest, ADownloadWithoutAnApiTakesTheAddressFromTheVideosPage) {
    const std::string articleId = "6900000000000000201";
    const std::string media = "http://127.0.0.1:9/media/from-the-page";
    session::testing::SecureTestSite site;
    site.Html("/", "<!DOCTYPE html><html><body>home</body></html>");
    site.Html("/" + articleId,
              "<!DOCTYPE html><html><body><script>window._SSR_HYDRATED_DATA = {anyVideo: "
              "{gidInformation: {packerData: {video: {videoResource: {normal: {video_list: "
              "{video_1: {main_url: \"" +
                  util::EncodeBase64(media) +
                  "\"}, video_2: undefined}}}}}}}};</script></body></html>");
    ASSERT_TRUE(site.Start());
    test_support::TempDir runFolder("corvane-application-page-address");
    // A downloader that only notes the address it was given.
    const std::filesystem::path bin = runFolder.Path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "youtube.exe") << "#!/bin/sh\nprintf '%s' \"$1\" > address.txt\nexit 1\n";
    std::filesystem::permissions(bin / "youtube.exe", std::filesystem::perms::owner_all);
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), site.Config(), ui);
    Application application(context, [] {});
    application.RunCreationSteps();
    form::FormModel& form = context.Form();
    ASSERT_TRUE(StartHeadlessBrowser(form)) << form.Text("标签_浏览器提示");

    form.SetChecked("选择框_输出日志", true);
    form.AppendNumberedRow("超级列表框1", {"", "页面视频", "v0201", "", articleId});
    form.Click("按钮_下载");
    EXPECT_TRUE(Eventually([&] { return form.Cell("超级列表框1", 0, 5) == "失败"; }, 30s));
    form.Click("按钮_下载");
    EXPECT_TRUE(Eventually([&] { return application.Engine().Idle(); }));
    std::stringstream address;
    address << std::ifstream(bin / "address.txt").rdbuf();
    EXPECT_EQ(address.str(), media) << form.Text("编辑框_日志");
    browser::form_close_browsers();
}

}  // namespace
}  // namespace corvane::app
