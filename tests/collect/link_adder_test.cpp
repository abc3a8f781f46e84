/*
 * Drives LinkAdder with pasted text, one link per line, and checks both the outcome reported for
 * each line and what is left behind: rows in the download list, task files on disk and the author
 * list in the edit box. The fixture answers title lookups from a local HTTP server that also
 * records its requests, so tests can show that a lookup did not happen. Each test gets a fresh
 * form, run folder and server, so nothing carries over between tests.
 */
#include "collect/link_adder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "form/list_vocabulary.h"
#include "tasks/task_files.h"
#include "tests/support/local_http_server.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::collect {
namespace {

using Outcome = AddedLink::Outcome;
namespace columns = form::download_columns;

constexpr const char* kKnownToApi = "7100000000000000001";
constexpr const char* kUnknownToApi = "7200000000000000002";

// The article-information API: ids beginning with 71 have a title, others an empty answer.
class ArticleApiStandIn {
public:
    // The route is registered before Start(), so the first request already finds it. EXPECT_TRUE
    // is used because a fatal GoogleTest assertion returns from the function and cannot be
    // compiled in a constructor.
    ArticleApiStandIn() {
        server_.Routes().Get("/video/app/article/information/v23/",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 // For 7100000000000000001 the answer has the title
                                 // 接口标题7100000000000000001 and the video_id v07100000000000000001;
                                 // an id beginning with 72 gets a data object without fields.
                                 const std::string id = request.get_param_value("group_id");
                                 response.set_content(id.starts_with("71")
                                                          ? R"({"data":{"title":"接口标题)" + id +
                                                                R"(","video_id":"v0)" + id + "\"}}"
                                                          : std::string(R"({"data":{}})"),
                                                      "application/json");
                             });
        EXPECT_TRUE(server_.Start());
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
    // How often the API was asked for `id`.
    int Asked(const std::string& id) const {
        // This is a substring match, so an id that is the beginning of another would be counted
        // for both. The ids in these tests have equal length, which keeps the counts apart.
        int count = 0;
        for (const auto& request : server_.Requests()) {
            count += request.target.find("group_id=" + id) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    test_support::LocalHttpServer server_;
};

// No browser runs: titles come from the API stand-in, or are the ids.
class LinkAdderTest : public ::testing::Test {
protected:
    LinkAdderTest()
        : context_(run_.Path(), Config(api_.Host()), ui_),
          session_(context_),
          store_(context_, {}),
          adder_(context_, session_, store_) {}

    // Only the API host points to the local server. The site host and domain stay those of the
    // pasted links.
    static form::AppConfig Config(const std::string& apiHost) {
        form::AppConfig config;
        config.hosts.siteHost = "www.ixigua.com";
        config.hosts.siteDomain = "ixigua.com";
        config.hosts.articleApiHost = apiHost;
        config.secrets.ttreqToken = "token";
        return config;
    }

    form::FormModel& Form() { return context_.Form(); }

    // Gives the outcomes in the order AddLines returned them, for tests that don't care about ids
    // and titles.
    std::vector<Outcome> Outcomes(const std::string& text) {
        std::vector<Outcome> outcomes;
        for (const AddedLink& link : adder_.AddLines(text)) {
            outcomes.push_back(link.outcome);
        }
        return outcomes;
    }

    // Creates the folder first because an ofstream does not. The tests need the file to exist; its
    // content is an empty JSON object.
    void Touch(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "{}";
    }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse. api_ must be running before context_, whose configuration contains the server's
    // port, and adder_ comes last because it is built from the context, session and store above
    // it.
    ArticleApiStandIn api_;
    test_support::TempDir run_{"corvane-links"};
    form::RecordingUiServices ui_;
    form::AppContext context_;
    session::BrowserSession session_;
    tasks::TaskStore store_;
    LinkAdder adder_;
};

TEST_F(LinkAdderTest, VideosAreQueuedWithTheApisTitleElseTheirId) {
    const std::vector<AddedLink> added =
        adder_.AddLines(std::string("https://www.ixigua.com/") + kKnownToApi + "\r\n" +
                        "https://www.ixigua.com/video/" + kUnknownToApi + "/\r\n" +
                        "https://www.example.com/1\r\n");
    // Each entry holds the line as pasted but without its CR LF, then the outcome, the id and the
    // title. The second title equals its id because the API knows none for it. The final line
    // break adds no fourth entry.
    const std::vector<AddedLink> expected = {
        {std::string("https://www.ixigua.com/") + kKnownToApi, Outcome::kQueued, kKnownToApi,
         std::string("接口标题") + kKnownToApi},
        {std::string("https://www.ixigua.com/video/") + kUnknownToApi + "/", Outcome::kQueued,
         kUnknownToApi, kUnknownToApi},
        {"https://www.example.com/1", Outcome::kUnrecognised, "", ""},
    };
    EXPECT_EQ(added, expected);
    EXPECT_EQ(AddedLinkText(added[2]), "无法识别：https://www.example.com/1");

    ASSERT_EQ(Form().RowCount("超级列表框1"), 2u);
    const std::vector<std::string> first = Form().Row("超级列表框1", 0);
    EXPECT_EQ(first[columns::kTitle], std::string("接口标题") + kKnownToApi);
    EXPECT_EQ(first[columns::kMediaId], std::string("v0") + kKnownToApi);
    EXPECT_EQ(first[columns::kArticleId], kKnownToApi);
    const std::vector<std::string> second = Form().Row("超级列表框1", 1);
    EXPECT_EQ(second[columns::kTitle], kUnknownToApi);
    EXPECT_EQ(second[columns::kArticleId], kUnknownToApi);
    // Queued for good: the task files are there for the next start.
    EXPECT_TRUE(std::filesystem::exists(tasks::TaskFilePath(run_.Path(), kKnownToApi)));
    EXPECT_TRUE(std::filesystem::exists(tasks::TaskFilePath(run_.Path(), kUnknownToApi)));
}

TEST_F(LinkAdderTest, AVideoInTheListWithATaskFileOrDoneIsNotQueuedAgainNorLookedUp) {
    const std::string inList = "7100000000000000011";
    const std::string withTaskFile = "7100000000000000012";
    const std::string done = "7100000000000000013";
    // The id stands in the article id column of an existing row; this row has neither a task file
    // nor a done marker, so the list alone must be enough to recognise it.
    Form().AppendNumberedRow("超级列表框1", {"", "早先", "v", "", inList});
    Touch(tasks::TaskFilePath(run_.Path(), withTaskFile));
    Touch(tasks::DoneMarkerPath(run_.Path(), done));

    // Two kinds of duplicate are told apart here: a video known before the call is kAlreadyQueued,
    // one that appeared earlier in the same text is kRepeated. The bare id and the /i…/ address
    // count as the same video.
    EXPECT_EQ(
        Outcomes(inList + "\n" + withTaskFile + "\n" + done + "\n" + kKnownToApi + "\n" +
                 "https://www.ixigua.com/i" + kKnownToApi + "/"),
        (std::vector<Outcome>{Outcome::kAlreadyQueued, Outcome::kAlreadyQueued,
                              Outcome::kAlreadyQueued, Outcome::kQueued, Outcome::kRepeated}));
    // Pasted again later: in the list by now.
    EXPECT_EQ(Outcomes(kKnownToApi), std::vector<Outcome>{Outcome::kAlreadyQueued});

    // One row is the preset one, the other is kKnownToApi.
    EXPECT_EQ(Form().RowCount("超级列表框1"), 2u);
    // Counts cannot be negative, so a sum of 0 means that none of the three ids was looked up.
    EXPECT_EQ(api_.Asked(inList) + api_.Asked(withTaskFile) + api_.Asked(done), 0);
    EXPECT_EQ(api_.Asked(kKnownToApi), 1);
}

TEST_F(LinkAdderTest, AnAuthorGoesIntoTheMonitorListOnce) {
    // The box holds one author as a bare id and one as an address, so both spellings must be
    // matched against the pasted links.
    Form().SetText("编辑框_网址list", "123\r\nhttps://www.ixigua.com/home/456/");
    const std::vector<AddedLink> added = adder_.AddLines(
        "https://www.ixigua.com/home/123/\n"
        "https://www.ixigua.com/home/456/video/\n"
        "https://www.ixigua.com/home/789/\n"
        "https://www.ixigua.com/home/789?x=1\n");
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added[0].outcome, Outcome::kAuthorListed);
    EXPECT_EQ(added[1].outcome, Outcome::kAuthorListed);
    EXPECT_EQ(added[2].outcome, Outcome::kAuthorAdded);
    EXPECT_EQ(added[3].outcome, Outcome::kRepeated);
    EXPECT_EQ(AddedLinkText(added[2]), "已加入监控作者列表：789");
    EXPECT_EQ(Outcomes("www.ixigua.com/home/789/"), std::vector<Outcome>{Outcome::kAuthorListed});
    // Existing lines keep their spelling. Only 789 is appended, as a bare id, after a line break
    // that the old text lacked and with one of its own at the end.
    EXPECT_EQ(Form().Text("编辑框_网址list"), "123\r\nhttps://www.ixigua.com/home/456/\r\n789\r\n");
    EXPECT_EQ(Form().RowCount("超级列表框1"), 0u);
}

TEST_F(LinkAdderTest, InTheBackgroundTheResultArrivesOnTheWorker) {
    std::promise<std::vector<AddedLink>> result;
    // This must be an ASSERT: if the work were not accepted, the callback would never fill the
    // promise and get() below would block forever. Waiting on get() also keeps `result` alive
    // until the callback has delivered its value.
    ASSERT_TRUE(adder_.AddLinesInBackground(
        std::string(kKnownToApi) + "\nhttps://www.ixigua.com/home/5/\n?",
        [&result](std::vector<AddedLink> added) { result.set_value(std::move(added)); }));
    std::vector<Outcome> outcomes;
    for (const AddedLink& link : result.get_future().get()) {
        outcomes.push_back(link.outcome);
    }
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::kQueued, Outcome::kAuthorAdded,
                                              Outcome::kUnrecognised}));
    // The row is already in the list when the callback has run, so no further waiting is needed.
    EXPECT_EQ(Form().RowCount("超级列表框1"), 1u);
}

TEST_F(LinkAdderTest, TheButtonOpensWhatTheWindowSetsAndNothingWithoutOne) {
    adder_.RegisterCommands();
    ASSERT_TRUE(Form().HasCommand("按钮_添加链接"));
    // With no opener set this click must do nothing, and it must not be made up for later: the
    // count below is 1, not 2.
    Form().Click("按钮_添加链接");
    int opened = 0;
    adder_.SetDialogOpener([&opened] { ++opened; });
    Form().Click("按钮_添加链接");
    EXPECT_EQ(opened, 1);
}

TEST(VideoOfArticleAnswer, ReadsTitleAndMediaIdAndNothingFromAnythingElse) {
    const LinkVideo video = VideoOfArticleAnswer(R"({"data":{"title":"标题","video_id":"v02"}})");
    EXPECT_EQ(video.title, "标题");
    EXPECT_EQ(video.mediaId, "v02");
    // These cover empty text, text that is not JSON, an object lacking the fields, and a root that
    // is not an object.
    for (const char* answer : {"", "not json", "{\"data\":{}}", "[]"}) {
        EXPECT_EQ(VideoOfArticleAnswer(answer).title, "") << answer;
    }
}

}  // namespace
}  // namespace corvane::collect
