// The command-line downloader (bin/youtube.exe of this build), run as the workers run it.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/local_http_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/tasks/downloader_tool_runner.h"
#include "tests/tasks/engine_test_support.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::RunTool;
using testing::ToolRun;
using testing::WriteFile;

// Turns the log into one entry for each request, in the order the log holds them. A request
// without a Range header gives an empty string, not a gap, so the vector's size is also the number
// of requests and a whole-file request can be told from a ranged one.
std::vector<std::string> RangesAsked(const testing::HandlerLog& seen) {
    std::vector<std::string> ranges;
    for (const auto& request : seen.All()) {
        auto range = request.headers.find("Range");
        ranges.push_back(range == request.headers.end() ? "" : range->second);
    }
    return ranges;
}

// Each test gets its own server, request log and empty folder, so counts start at zero and files
// saved by one test can't satisfy another. Tests run the tool as a separate process and judge it
// by its exit code, its output, the files it leaves and what the server logged.
class DownloaderToolTest : public ::testing::Test {
protected:
    // The contents are in the map before the server starts, since its handlers look them up while
    // the tool runs. The sizes matter to the tests: "small" is 307200 bytes and "large" is 3145728
    // + 123 = 3145851, which decide how many ranges are expected.
    void SetUp() override {
        files_["small"] = testing::RandomBytes(300 * 1024, 1);
        files_["large"] = testing::RandomBytes(3 * 1024 * 1024 + 123, 2);
        Serve(plain_);
        ASSERT_TRUE(plain_.Start());
    }

    // Registers the routes on whichever server is passed in, so the plain server and the TLS one
    // answer from the same map and write to the same log. It has to run before that server's
    // Start.
    void Serve(test_support::LocalHttpServer& server) {
        server.Routes().Get(R"(/file/(\w+))",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                // Logged ahead of the lookup, so a request that ends in a 404 is
                                // counted too. The redirect routes below log nothing, which keeps
                                // the tests' request counts to /file/ addresses.
                                seen_.Add(request);
                                auto file = files_.find(request.matches[1]);
                                if (file == files_.end()) {
                                    response.status = 404;
                                    response.set_content("no such file", "text/plain");
                                    return;
                                }
                                // The handler offers the whole body and leaves the status unset;
                                // cpp-httplib then cuts out the requested range and answers 206,
                                // or sends everything with 200 when no Range came.
                                response.set_content(file->second, "video/mp4");
                            });
        server.Routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/file/small");
        });
        // Redirects to itself, so a client that follows it gets out only through its own redirect
        // limit.
        server.Routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        server.Routes().Get("/to-ftp", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("ftp://127.0.0.1/file");
        });
    }

    // Read by the server's handlers as well as by the tests. Using [] on it in a test is harmless
    // for the names filled in SetUp, but an unknown name would insert an empty entry while the
    // server may be reading.
    std::map<std::string, std::string> files_;
    testing::HandlerLog seen_;
    // Declared after the map and the log its handlers use, so it is destroyed before them.
    test_support::LocalHttpServer plain_;
    test_support::TempDir dir_{"corvane-tool"};
};

// The address asked for is the redirecting one, so this also covers following a redirect to the
// real file. The progress text is expected on standard output, with 300 * 1024 = 307200 bytes as
// the total, and standard error must stay empty on success.
TEST_F(DownloaderToolTest, DownloadsToThePartFileAndRenamesItWhenComplete) {
    const ToolRun run =
        RunTool({plain_.BaseUrl() + "/moved", "-o", "6900000000000000001.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "6900000000000000001.mp4"), files_["small"]);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "6900000000000000001.mp4.part"));
    EXPECT_NE(run.out.find("100.0%  307200/307200 bytes"), std::string::npos) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(DownloaderToolTest, APartFileWithoutARecordIsStartedOver) {
    const std::string& whole = files_["small"];
    // Nothing says where these bytes came from, so none of them is kept; nor is a part
    // file of the earlier kind of cut-off parallel download.
    WriteFile(dir_.Path() / "v.mp4.part", std::string(100000, 'x'));
    // This file has exactly the full length of the download, so a tool that went by size alone
    // would take it for complete; the 'x' bytes would then show in the comparison below.
    WriteFile(dir_.Path() / "v.mp4.ranges.part", std::string(whole.size(), 'x'));
    const ToolRun run = RunTool({plain_.BaseUrl() + "/file/small", "-o", "v.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), whole);
    // The probe, then three blocks of 100 KiB, one a connection.
    std::vector<std::string> ranges = RangesAsked(seen_);
    // Parallel connections reach the server in no fixed order, so the ranges are sorted as text
    // before comparing. The last one ends at 307200, one past the final byte's offset of 307199;
    // HTTP lets a server cut such a range at the end of the file.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-0", "bytes=0-102399",
                                                "bytes=102400-204799", "bytes=204800-307200"}));
    // The lock and the state record have to go along with the part files, leaving just the
    // finished download in the folder.
    for (const char* left : {"v.mp4.ranges.part", "v.mp4.part", "v.mp4.part.state", "v.mp4.lock"}) {
        EXPECT_FALSE(std::filesystem::exists(dir_.Path() / left)) << left;
    }
}

TEST_F(DownloaderToolTest, AServerThatIgnoresRangesIsReadInOneStream) {
    const std::string whole = files_["small"];
    // Answers every request, the probe included, with status 200 and the full body. The lambda
    // holds a reference to the string, which is declared first and so outlives the server.
    test_support::RawHttpServer ignoring([&whole](const test_support::RawRequest&) {
        return test_support::RawHttpServer::Response(200, "OK", whole);
    });
    ASSERT_TRUE(ignoring.Start());
    // Old bytes that must not survive: if the stream were appended to them, the result would be
    // 1000 bytes too long.
    WriteFile(dir_.Path() / "v.mp4.part", std::string(1000, 'x'));
    const ToolRun run = RunTool({ignoring.BaseUrl() + "/v", "-o", "v.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), whole);
    // The probe, then the whole file without a range.
    const auto requests = ignoring.Requests();
    // Has to be an ASSERT, because the next line indexes the second request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].HeaderLinesNamed("Range"), std::vector<std::string>{});
}

TEST_F(DownloaderToolTest, LargeFilesComeInParallelRanges) {
    const ToolRun run = RunTool({plain_.BaseUrl() + "/file/large", "-o", "v.mp4"}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), files_["large"]);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "v.mp4.ranges.part"));
    // At 3145851 bytes the file is 123 longer than six blocks of 524288. Seven ranged requests
    // with the probe included therefore mean that the remainder gets no request of its own.
    const auto ranges = RangesAsked(seen_);
    // The probe, then six blocks of half a MiB: two rounds of three, ending together.
    EXPECT_EQ(std::count_if(ranges.begin(), ranges.end(),
                            [](const std::string& range) { return range.starts_with("bytes="); }),
              7);
}

TEST_F(DownloaderToolTest, FailuresExitNonZeroWithOneLineAndNoFile) {
    struct Case {
        std::vector<std::string> arguments;
        // In the cases below, 2 goes with arguments refused as given, such as a missing output
        // name or a bad referer, and 1 with failures met later: an HTTP status, a redirect, a
        // connection or an unreadable CA bundle.
        int exitCode;
        // A part of the error line, not the whole of it, so the wording around it may change
        // without breaking the test.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{plain_.BaseUrl() + "/file/none", "-o", "v.mp4"}, 1, "HTTP status 404"},
        // A failed redirect in libcurl's words, not as the status it stopped at.
        {{plain_.BaseUrl() + "/loop", "-o", "v.mp4"}, 1, "Maximum (10) redirects followed"},
        {{plain_.BaseUrl() + "/to-ftp", "-o", "v.mp4"}, 1, "ftp"},
        {{"http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort()) + "/x", "-o",
          "v.mp4"},
         1,
         "Couldn't connect"},
        {{"6912345678901234567", "-o", "v.mp4"},
         2,
         "not an http:// or https:// address: 6912345678901234567"},
        {{plain_.BaseUrl() + "/file/small"}, 2, "no output file"},
        {{plain_.BaseUrl() + "/file/small", "-o", "v.mp4", "--ca-bundle", "/nonexistent.pem"},
         1,
         "cannot read the CA bundle"},
        {{plain_.BaseUrl() + "/file/small", "-o", "v.mp4", "--referer", "ftp://127.0.0.1/page"},
         2,
         "--referer takes an http:// or https:// address"},
        // A line end would add a header line of its own to every request.
        {{plain_.BaseUrl() + "/file/small", "-o", "v.mp4", "--referer",
          "http://127.0.0.1/page\r\nCookie: x=1"},
         2,
         "--referer takes an http:// or https:// address"},
        {{plain_.BaseUrl() + "/file/small", "-o", "v.mp4", "--referer"},
         2,
         "--referer needs a value"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.arguments, dir_.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Exactly one line end means one line of error text: neither a second message nor progress
        // output may reach standard error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "v.mp4"));
    }
}

TEST_F(DownloaderToolTest, TheRefererGoesWithEveryRequestOfTheDownload) {
    const std::string page = "https://www.example.com/7300000000000000001?wid_try=1";
    // In parallel ranges (the probe, then one block a connection, or several rounds of
    // them), and without the option none at all.
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        // The probe plus the blocks: 1 + 3 for the small file and 1 + 6 for the large one.
        std::size_t requests;
        // Empty stands for no Referer header at all, matching how the loop below reads a missing
        // header.
        std::string referer;
    };
    const std::vector<Case> cases = {
        {"small", {"--referer", page}, 4, page},
        {"large", {"--referer", page}, 7, page},
        {"small", {}, 4, ""},
    };
    for (const Case& c : cases) {
        // The log keeps growing across the cases, so each one looks only at entries from this
        // index on. The cases start at 0, 4 and 11, and the log ends with 15 entries.
        const std::size_t before = seen_.All().size();
        std::vector<std::string> arguments = {plain_.BaseUrl() + "/file/" + c.file, "-o", "v.mp4"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = RunTool(arguments, dir_.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), files_[c.file]);
        const auto all = seen_.All();
        ASSERT_EQ(all.size() - before, c.requests) << c.file;
        for (std::size_t i = before; i < all.size(); ++i) {
            const auto referer = all[i].headers.find("Referer");
            EXPECT_EQ(referer == all[i].headers.end() ? "" : referer->second, c.referer)
                << c.file << " request " << i - before;
        }
        // Keeps the next case from finding this file and comparing against a leftover instead of
        // its own download.
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }

    // In one stream, from a server that ignores ranges.
    const std::string whole = files_["small"];
    test_support::RawHttpServer ignoring([&whole](const test_support::RawRequest&) {
        return test_support::RawHttpServer::Response(200, "OK", whole);
    });
    ASSERT_TRUE(ignoring.Start());
    const ToolRun run =
        RunTool({ignoring.BaseUrl() + "/v", "-o", "v.mp4", "--referer", page}, dir_.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), whole);
    const auto requests = ignoring.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // Compares the full list of Referer lines, so a missing header, a repeated one or a
        // changed address each fails, for the probe as well as for the whole-file request.
        EXPECT_EQ(request.HeaderLinesNamed("Referer"),
                  std::vector<std::string>{"Referer: " + page});
    }
}

// The tool is spawned with this process's environment, so variables set here reach it. Both the
// lower-case and the upper-case name are set, and both are removed at the end so that later tests
// in the same process don't inherit them.
TEST_F(DownloaderToolTest, EveryRequestGoesDirectWhateverTheEnvironmentNames) {
    // A proxy that is not there: a request that obeyed it would fail.
    const std::string proxy =
        "http://127.0.0.1:" + std::to_string(test_support::ClosedLoopbackPort());
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.c_str(), 1);
    for (const char* name : {"small", "large"}) {
        const ToolRun run =
            RunTool({plain_.BaseUrl() + "/file/" + name, "-o", "v.mp4"}, dir_.Path());
        // EXPECT rather than ASSERT, since an ASSERT would return from the test at once and skip
        // the unsetenv calls after the loop.
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), files_[name]);
        std::filesystem::remove(dir_.Path() / "v.mp4");
    }
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
}

TEST_F(DownloaderToolTest, VerifiesTlsAgainstTheGivenAuthorities) {
    test_support::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    // Built from the test's own authority, which is declared first and so outlives the server.
    test_support::LocalHttpServer tls(authority);
    Serve(tls);
    ASSERT_TRUE(tls.Start());
    const std::string address = tls.BaseUrl() + "/file/small";

    // Without the bundle the tool has no reason to accept this authority, so the run must fail and
    // save nothing. The second run differs only in --ca-bundle, so its success shows that the
    // option is what made the certificate acceptable.
    const ToolRun untrusted = RunTool({address, "-o", "v.mp4"}, dir_.Path());
    EXPECT_EQ(untrusted.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "v.mp4"));

    const ToolRun trusted =
        RunTool({address, "-o", "v.mp4", "--ca-bundle", authority.CaCertificatePath().string()},
                dir_.Path());
    ASSERT_EQ(trusted.exitCode, 0) << trusted.err;
    EXPECT_EQ(ReadFile(dir_.Path() / "v.mp4"), files_["small"]);
}

}  // namespace
}  // namespace corvane::tasks
