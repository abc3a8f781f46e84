/*
 * Runs real shell scripts through DownloaderProcess to pin down how arguments are passed, how the
 * end is reported, how output is read and what becomes of the child when its owner goes. The order
 * is the same throughout: options such as the line handler or EndWithOwner first, then Start, then
 * Wait or Poll, and LastErrorLine after the end. The last two tests run the process inside a form
 * worker, because stopping a worker leaves Wait by unwinding.
 */
#include "tasks/downloader_process.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>

#include "form/worker.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"

namespace corvane::tasks {
namespace {

using testing::ReadFile;
using testing::WaitFor;

const std::filesystem::path kShell = "/bin/sh";

// With sh -c the first word after the script becomes $0, here "sh", so "$@" begins at the address.
// Each argument is echoed on a line of its own in brackets, which would reveal a split or an
// expanded $(id).
TEST(DownloaderProcess, PassesEachArgumentAsItIsInItsOwnFolder) {
    test_support::TempDir dir;
    const auto before = std::filesystem::current_path();
    DownloaderProcess process;
    std::string problem;
    // Texts a shell would expand or split must arrive untouched.
    ASSERT_TRUE(process.Start(kShell,
                              {"-c", "pwd > out; for a in \"$@\"; do echo \"[$a]\" >> out; done",
                               "sh", "http://a/b?c=1&d=$(id)", "-o", "name with \"quotes\".mp4"},
                              dir.Path(), problem))
        << problem;
    EXPECT_EQ(std::filesystem::current_path(), before);  // the program's own folder stays
    EXPECT_TRUE(process.Wait().Succeeded());
    EXPECT_EQ(
        ReadFile(dir.Path() / "out"),
        dir.Path().string() + "\n[http://a/b?c=1&d=$(id)]\n[-o]\n[name with \"quotes\".mp4]\n");
}

TEST(DownloaderProcess, ReportsTheExitAndTheLastErrorLine) {
    test_support::TempDir dir;
    struct Case {
        const char* script;
        bool succeeded;
        bool exitedNormally;
        // The exit status after a normal exit, otherwise the signal's number: the script that
        // sends itself TERM gives 15.
        int code;
        // Taken from stderr alone: "progress" goes to stdout and leaves this empty, and of two
        // error lines the later one stays.
        const char* lastLine;
    };
    const Case cases[] = {
        {"echo progress; exit 0", true, true, 0, ""},
        {"echo first >&2; echo 'youtube.exe: HTTP status 404' >&2; exit 1", false, true, 1,
         "youtube.exe: HTTP status 404"},
        {"kill -TERM $$", false, false, 15, ""},
    };
    for (const Case& c : cases) {
        DownloaderProcess process;
        std::string problem;
        ASSERT_TRUE(process.Start(kShell, {"-c", c.script}, dir.Path(), problem));
        const auto exit = process.Wait();
        EXPECT_EQ(exit.Succeeded(), c.succeeded) << c.script;
        EXPECT_EQ(exit.exitedNormally, c.exitedNormally) << c.script;
        EXPECT_EQ(exit.code, c.code) << c.script;
        EXPECT_EQ(process.LastErrorLine(), c.lastLine) << c.script;
    }
    DownloaderProcess missing;
    std::string problem;
    // A program that cannot be launched shows up in Start itself, as false and a text in problem,
    // so no Wait follows.
    EXPECT_FALSE(missing.Start(dir.Path() / "no-such-program", {}, dir.Path(), problem));
    EXPECT_FALSE(problem.empty());
}

TEST(DownloaderProcess, PollingAloneSeesTheEndOfAChattyProcess) {
    test_support::TempDir dir;
    DownloaderProcess process;
    std::string problem;
    // Far more than a pipe holds: without reading, the process would block for good.
    ASSERT_TRUE(process.Start(kShell,
                              {"-c",
                               "i=0; while [ $i -lt 3000 ]; do echo \"line $i of chatter to fill "
                               "the pipe\" >&2; i=$((i+1)); done; echo 'youtube.exe: another "
                               "download of this file is running' >&2; exit 3"},
                              dir.Path(), problem));
    // Poll has to empty the pipe as well as look for the end: the script writes about 113,000
    // bytes to stderr, while a Linux pipe holds 65,536 by default.
    EXPECT_TRUE(WaitFor([&] { return process.Poll(); }));
    const auto exit = process.Wait();  // at once: the end is already seen
    // The script ends with status 3 and the message that the tool gives when another download
    // holds the output. Busy still counts as not succeeded.
    EXPECT_TRUE(exit.OutputBusy());
    EXPECT_FALSE(exit.Succeeded());
    EXPECT_EQ(process.LastErrorLine(), "youtube.exe: another download of this file is running");
}

TEST(DownloaderProcess, HandsOverEachOutputLineWholeWhateverHowItArrives) {
    test_support::TempDir dir;
    DownloaderProcess process;
    std::vector<std::string> lines;
    // Copied into strings, so the list does not depend on how long the view stays valid.
    process.SetOutputLineHandler([&lines](std::string_view line) { lines.emplace_back(line); });
    std::string problem;
    ASSERT_TRUE(process.Start(kShell,
                              {"-c",
                               "printf '  1.0%%  1/'; sleep 0.2; printf '100 bytes  0.01 MiB/s\r\n"
                               "\n'; echo error >&2; printf 'second\nno end'"},
                              dir.Path(), problem));
    EXPECT_TRUE(process.Wait().Succeeded());
    // The first line comes in two pieces 0.2 seconds apart and is joined. Its \r is cut off, the
    // empty line after it is dropped, and "no end", which no newline closes, is not handed over.
    EXPECT_EQ(lines, (std::vector<std::string>{"  1.0%  1/100 bytes  0.01 MiB/s", "second"}));
    EXPECT_EQ(process.LastErrorLine(), "error");
}

TEST(DownloaderProcess, AStoppedWorkerUnwindsAndTheProcessGoesOn) {
    test_support::TempDir dir;
    // Written on the worker's thread and read on the test's, hence atomic.
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    const form::WorkerHandle worker =
        form::StartWorker([&](std::uint32_t) {
            DownloaderProcess process;
            std::string problem;
            // It goes on printing after its owner is gone: with nobody reading, it would die of
            // the closed pipe before it finished.
            started = process.Start(kShell,
                                    {"-c",
                                     "sleep 0.5; i=0; while [ $i -lt 2000 ]; do echo \"  1.0%  "
                                     "1/100 bytes  0.01 MiB/s\"; echo chatter >&2; i=$((i+1)); "
                                     "done; echo done > finished"},
                                    dir.Path(), problem);
            process.Wait();
            returned = true;  // never reached: the stop unwinds through Wait
        }).worker;
    ASSERT_TRUE(worker);
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    form::StopWorker(worker);
    ASSERT_TRUE(WaitFor([&] { return !worker->Running(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(returned.load());
    // The script cannot be done yet, so it was the stop that ended Wait and not the end of the
    // child. The file appears only after all 2,000 rounds of output, which proves that the child
    // outlived its owner.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "finished"));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(dir.Path() / "finished"); }));
}

TEST(DownloaderProcess, OneThatEndsWithItsOwnerIsGoneOnceAStoppedWorkerHasUnwound) {
    test_support::TempDir dir;
    std::atomic<bool> started{false};
    const form::WorkerHandle worker =
        form::StartWorker([&](std::uint32_t) {
            DownloaderProcess process;
            // Asked for before Start; without it the child would go on, as in the test above.
            process.EndWithOwner();
            std::string problem;
            started = process.Start(kShell, {"-c", "echo $$ > pid; sleep 5; echo done > finished"},
                                    dir.Path(), problem);
            process.Wait();
        }).worker;
    ASSERT_TRUE(worker);
    // Start can return before the shell has written its id, so the file must have content before
    // it is parsed.
    ASSERT_TRUE(WaitFor([&] { return started.load() && !ReadFile(dir.Path() / "pid").empty(); }));
    const pid_t pid = std::stoi(ReadFile(dir.Path() / "pid"));
    form::StopWorker(worker);
    ASSERT_TRUE(WaitFor([&] { return !worker->Running(); }, std::chrono::seconds(2)));
    // Killed and collected, not a zombie: the id names no process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 sends nothing and only checks the id. A zombie would still be found, and EPERM
    // would mean that a process exists, so only ESRCH proves it is gone.
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace corvane::tasks
