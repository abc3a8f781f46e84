// The status snapshot a running copy keeps: the rows of both download lists counted by
// state, the file's text, and a writer that rewrites the file only when a count changed.
#include "app/status_snapshot.h"

#include <chrono>
#include <ctime>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/status_snapshot_writer.h"
#include "form/app_context.h"
#include "form/control_names.h"
#include "form/list_vocabulary.h"
#include "tests/support/eventually.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app {
namespace {

using form::controls::kDownloadList;
using form::controls::kFeedList;
namespace columns = form::download_columns;

// A row of a download list whose status cell says `status`.
std::vector<std::string> RowSaying(std::string_view status) {
    // Just long enough for kStatus to be the last valid index. The cells not set below stay empty.
    std::vector<std::string> cells(columns::kStatus + 1);
    cells[columns::kArticleId] = "6900000000000000001";
    cells[columns::kStatus] = std::string(status);
    return cells;
}

TEST(StatusSnapshot, RowsOfBothListsAreCountedByTheirStatus) {
    const struct {
        std::string_view status;
        DownloadCounts expected;
    } cases[] =
        {
            {"", {.waiting = 1}},
            {"他处下载中", {.waiting = 1}},  // tried again later: still to do
            {"下载中", {.downloading = 1}},
            {"完成", {.done = 1}},
            {"雷同", {.lookAlike = 1}},
            {"失败", {.failed = 1}},
            {"12.5MB/30MB", {.waiting = 1}},  // no word the scheduler leaves alone
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status));
        // Fresh for each case: comparing the whole struct also shows that no other counter moved.
        DownloadCounts counts;
        CountStatus(counts, c.status);
        EXPECT_EQ(counts, c.expected);
    }

    form::FormModel form;
    // Empty lists give zero for every state.
    EXPECT_EQ(CountDownloadRows(form), DownloadCounts{});
    for (std::string_view status : {"完成", "失败", "", "下载中", "完成"}) {
        form.AppendNumberedRow(kDownloadList, RowSaying(status));
    }
    for (std::string_view status : {"雷同", "失败", "他处下载中"}) {
        form.AppendNumberedRow(kFeedList, RowSaying(status));
    }
    // The two lists are added up: 失败 occurs once in each and gives 2, while waiting is the empty
    // status of the first list plus 他处下载中 of the second. The sum is 8, one for each row.
    EXPECT_EQ(
        CountDownloadRows(form),
        (DownloadCounts{.waiting = 2, .downloading = 1, .done = 2, .lookAlike = 1, .failed = 2}));
}

TEST(StatusSnapshot, TheTextReadsBackAndABrokenOneIsRefused) {
    const StatusSnapshot snapshot{
        4321,
        1'800'000'000,
        {.waiting = 5, .downloading = 2, .done = 30, .lookAlike = 1, .failed = 3}};
    const std::string text = StatusSnapshotText(snapshot);
    // Scripts read these keys.
    for (std::string_view line : {"pid=4321\n", "updated=1800000000\n", "waiting=5\n",
                                  "downloading=2\n", "done=30\n", "look_alike=1\n", "failed=3\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    const std::optional<StatusSnapshot> read = ParseStatusSnapshot(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->processId, 4321);
    EXPECT_EQ(read->updated, 1'800'000'000);
    EXPECT_EQ(read->counts, snapshot.counts);

    // In order: no text, a text cut off before its last key, and two with a value that is not a
    // number. In those two a good line for the same key is present as well, and the text is still
    // refused.
    for (const std::string& broken : {std::string(), text.substr(0, text.find("failed=")),
                                      "pid=x\n" + text, text + "done=many\n"}) {
        EXPECT_FALSE(ParseStatusSnapshot(broken)) << broken;
    }
}

TEST(StatusSnapshot, TheFileIsRewrittenOnlyWhenACountChanged) {
    test_support::TempDir run{"corvane-status-snapshot"};
    const std::filesystem::path path = run.Path() / "corvane.status";
    StatusSnapshotFile file(path);
    const DownloadCounts first{.waiting = 3};
    // Nothing has been written yet, so the first update always writes.
    EXPECT_EQ(file.Update(first), StatusSnapshotFile::Outcome::kWritten);
    const std::optional<StatusSnapshot> written = ParseStatusSnapshot(test_support::ReadFile(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->processId, ::getpid());
    EXPECT_EQ(written->counts, first);
    // A minute of tolerance, since the clock moves on between the write and this check.
    EXPECT_NEAR(static_cast<double>(written->updated), static_cast<double>(std::time(nullptr)),
                60.0);

    // The same counts again: the file is not touched (here: not made again).
    std::filesystem::remove(path);
    // The comparison is with the counts of the last successful write, not with the disk, so a
    // deleted file comes back only when a count changes.
    EXPECT_EQ(file.Update(first), StatusSnapshotFile::Outcome::kUnchanged);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file.Update({.waiting = 2, .downloading = 1}), StatusSnapshotFile::Outcome::kWritten);
    EXPECT_EQ(ParseStatusSnapshot(test_support::ReadFile(path))->counts,
              (DownloadCounts{.waiting = 2, .downloading = 1}));

    // A write that failed is tried again even though the counts stay as they were.
    std::filesystem::remove_all(run.Path());
    // The last counts written were 2 waiting and 1 downloading, so this is a change and a write is
    // tried. It fails because the folder is gone.
    EXPECT_EQ(file.Update(first), StatusSnapshotFile::Outcome::kFailed);
    std::filesystem::create_directories(run.Path());
    // Counts may be remembered only after a write succeeded. Had the failed attempt stored them,
    // this call would return kUnchanged and the file would stay missing.
    EXPECT_EQ(file.Update(first), StatusSnapshotFile::Outcome::kWritten);
    EXPECT_EQ(ParseStatusSnapshot(test_support::ReadFile(path))->counts, first);
}

TEST(StatusSnapshot, TheWriterFollowsTheListsOfTheRunningProgram) {
    using namespace std::chrono_literals;
    test_support::TempDir run{"corvane-status-snapshot"};
    std::filesystem::create_directories(run.Path() / "data");
    form::RecordingUiServices ui;
    form::AppContext context(run.Path(), form::AppConfig{}, ui);
    // Empty while the text cannot be read as a whole snapshot, so the conditions below test it
    // before they look at the counts.
    const auto written = [&] {
        return ParseStatusSnapshot(test_support::ReadFile(StatusSnapshotPath(run.Path())));
    };
    context.Form().AppendNumberedRow(kDownloadList, RowSaying(""));
    // Declared after the context it was given, so it is destroyed first. The short interval keeps
    // the waits below short.
    StatusSnapshotWriter writer(context, 10ms);
    ASSERT_TRUE(writer.Start());
    EXPECT_TRUE(test_support::Eventually(
        [&] { return written() && written()->counts == DownloadCounts{.waiting = 1}; }));
    // Moves the one waiting row to downloading, so waiting has to fall back to 0 while the new row
    // in the other list adds one failure.
    context.Form().SetCell(kDownloadList, 0, columns::kStatus, "下载中");
    context.Form().AppendNumberedRow(kFeedList, RowSaying("失败"));
    EXPECT_TRUE(test_support::Eventually([&] {
        return written() && written()->counts == DownloadCounts{.downloading = 1, .failed = 1};
    }));
}

}  // namespace
}  // namespace corvane::app
