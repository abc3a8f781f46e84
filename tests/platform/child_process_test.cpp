#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;
using test_support::Eventually;
using test_support::ReadFile;

const std::filesystem::path kShell = "/bin/sh";

// A shell script run with its output and error output captured into strings.
struct CapturedRun {
    std::string output;
    std::string errors;
    SpawnResult started;

    explicit CapturedRun(std::string script, SpawnOptions options = {}) {
        options.program = kShell;
        options.arguments.insert(options.arguments.begin(), {"-c", std::move(script)});
        options.output = ChildStream::kCapture;
        options.errors = ChildStream::kCapture;
        options.onOutput = [this](std::string_view bytes) { output.append(bytes); };
        options.onErrors = [this](std::string_view bytes) { errors.append(bytes); };
        started = ChildProcess::Spawn(std::move(options));
    }
};

// True when no process of this id exists any more: neither running nor left uncollected.
bool Gone(long id) {
    return ::kill(static_cast<pid_t>(id), 0) == -1 && errno == ESRCH;
}

// True when the process is gone or is a zombie that only its new parent can collect.
bool Ended(long id) {
    if (Gone(id)) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string pid;
    std::string name;
    std::string state;
    stat >> pid >> name >> state;
    return state == "Z";
}

TEST(ChildProcess, GetsItsArgumentsUntouchedItsFolderAndTheAddedEnvironment) {
    test_support::TempDir dir;
    const auto before = std::filesystem::current_path();
    ::setenv("CORVANE_REPLACED", "inherited", 1);
    SpawnOptions options;
    // Texts a shell would expand or split must arrive untouched.
    options.arguments = {"sh", "http://a/b?c=1&d=$(id)", "two words", "\"quoted\""};
    options.workingFolder = dir.Path();
    options.environment = {{"CORVANE_ADDED", "a value"}, {"CORVANE_REPLACED", "given"}};
    CapturedRun run(
        "pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo \"$CORVANE_ADDED|$CORVANE_REPLACED\"; "
        "env | grep -c '^CORVANE_REPLACED='; echo \"$PATH\" | grep -c .",
        options);
    ASSERT_TRUE(run.started.Ok()) << run.started.failure;
    const auto exit = run.started.process.Wait();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exitedNormally);
    EXPECT_EQ(exit->code, 0);
    EXPECT_EQ(std::filesystem::current_path(), before);  // the program's own folder stays
    EXPECT_EQ(run.output, std::filesystem::canonical(dir.Path()).string() +
                              "\n[http://a/b?c=1&d=$(id)]\n[two words]\n[\"quoted\"]\n"
                              "a value|given\n1\n1\n");
    ::unsetenv("CORVANE_REPLACED");
}

TEST(ChildProcess, ReportsHowItEnded) {
    struct Case {
        const char* script;
        bool exitedNormally;
        int code;
    };
    const Case cases[] = {
        {"exit 0", true, 0},
        {"exit 7", true, 7},
        {"kill -TERM $$", false, SIGTERM},
    };
    for (const Case& c : cases) {
        CapturedRun run(c.script);
        ASSERT_TRUE(run.started.Ok()) << run.started.failure;
        const auto exit = run.started.process.Wait();
        ASSERT_TRUE(exit) << c.script;
        EXPECT_EQ(exit->exitedNormally, c.exitedNormally) << c.script;
        EXPECT_EQ(exit->code, c.code) << c.script;
        // Once ended, it stays ended.
        EXPECT_EQ(run.started.process.Poll()->code, c.code) << c.script;
    }
}

TEST(ChildProcess, StartsWithDefaultSignalsWhateverTheStartingThreadIgnores) {
    // Writers of this program block SIGPIPE around a write, and an ignored signal would be
    // inherited: a child must still die of a broken pipe as any program does.
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previousMask);
    const auto previousAction = ::signal(SIGPIPE, SIG_IGN);
    CapturedRun run("kill -PIPE $$; exit 0");
    ::signal(SIGPIPE, previousAction);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_TRUE(run.started.Ok());
    const auto exit = run.started.process.Wait();
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exitedNormally);
    EXPECT_EQ(exit->code, SIGPIPE);
}

TEST(ChildProcess, AFailedStartIsAValueWithItsReason) {
    test_support::TempDir dir;
    const std::filesystem::path notRunnable = dir.Path() / "plain.txt";
    std::ofstream(notRunnable) << "text";
    for (const auto& program : {dir.Path() / "no-such-program", notRunnable}) {
        SpawnOptions options;
        options.program = program;
        SpawnResult started = ChildProcess::Spawn(std::move(options));
        EXPECT_FALSE(started.Ok()) << program;
        EXPECT_FALSE(started.process.Started()) << program;
        EXPECT_FALSE(started.failure.empty()) << program;
    }
    SpawnOptions options;
    options.program = kShell;
    options.workingFolder = dir.Path() / "no-such-folder";
    EXPECT_FALSE(ChildProcess::Spawn(std::move(options)).Ok());
}

TEST(ChildProcess, KeepsEachCapturedStreamApartAndNeverBlocksOnAFullOne) {
    // Far more than a pipe holds on either stream: unread, the child would block for good.
    CapturedRun run(
        "i=0; while [ $i -lt 4000 ]; do echo \"output line $i of chatter\"; "
        "echo \"error line $i\" >&2; i=$((i+1)); done; printf last");
    ASSERT_TRUE(run.started.Ok());
    ASSERT_TRUE(Eventually([&] { return run.started.process.Poll().has_value(); }));
    EXPECT_EQ(run.started.process.Poll()->code, 0);
    EXPECT_TRUE(run.output.starts_with("output line 0 of chatter\n"));
    EXPECT_TRUE(run.output.ends_with("output line 3999 of chatter\nlast"));
    EXPECT_EQ(run.output.find("error"), std::string::npos);
    EXPECT_TRUE(run.errors.starts_with("error line 0\n"));
    EXPECT_TRUE(run.errors.ends_with("error line 3999\n"));
    EXPECT_EQ(run.errors.find("output"), std::string::npos);
}

TEST(ChildProcess, WritesBothStreamsIntoTheOutputFile) {
    test_support::TempDir dir;
    SpawnOptions options;
    options.program = kShell;
    options.arguments = {"-c", "echo to-output; echo to-errors >&2"};
    options.output = ChildStream::kFile;
    options.errors = ChildStream::kFile;
    options.outputFile = dir.Path() / "output.log";
    std::ofstream(options.outputFile) << "an older run's text that must go\n";
    SpawnResult started = ChildProcess::Spawn(options);
    ASSERT_TRUE(started.Ok());
    ASSERT_TRUE(started.process.Wait());
    EXPECT_EQ(ReadFile(dir.Path() / "output.log"), "to-output\nto-errors\n");
}

TEST(ChildProcess, PlacesInheritedDescriptorsAndNoOthers) {
    PipePair first;
    PipePair second;
    ASSERT_TRUE(MakePipe(first) && MakePipe(second));
    // A descriptor another part of the program opened without close-on-exec.
    UniqueFd leaky(::dup(first.read.Get()));
    ASSERT_TRUE(leaky.Valid());
    // Each end is handed out at the number the other one may already have, so placing
    // one must not overwrite the other.
    SpawnOptions options;
    options.descriptors = {{first.write.Get(), 4}, {second.write.Get(), 3}};
    CapturedRun run("echo first >&4; echo second >&3; if [ -e /proc/self/fd/" +
                        std::to_string(leaky.Get()) + " ]; then echo leaked; else echo closed; fi",
                    options);
    ASSERT_TRUE(run.started.Ok()) << run.started.failure;
    ASSERT_TRUE(run.started.process.Wait());
    first.write.Reset();
    second.write.Reset();
    char buffer[64];
    const ReadResult fromFirst = ReadSome(first.read, buffer);
    ASSERT_EQ(fromFirst.status, ReadResult::Status::kData);
    EXPECT_EQ(std::string(buffer, fromFirst.size), "first\n");
    const ReadResult fromSecond = ReadSome(second.read, buffer);
    ASSERT_EQ(fromSecond.status, ReadResult::Status::kData);
    EXPECT_EQ(std::string(buffer, fromSecond.size), "second\n");
    EXPECT_EQ(run.output, "closed\n");
}

TEST(ChildProcess, AWaitWithADeadlineReturnsAndAKillEndsIt) {
    CapturedRun run("exec sleep 30");
    ASSERT_TRUE(run.started.Ok());
    ChildProcess& process = run.started.process;
    EXPECT_FALSE(process.Wait(std::chrono::steady_clock::now() + 100ms));
    EXPECT_FALSE(process.Poll());
    process.Kill();
    const auto exit = process.Poll();
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exitedNormally);
    EXPECT_EQ(exit->code, SIGKILL);
    EXPECT_TRUE(Gone(process.Id()));
}

TEST(ChildProcess, GoingAwayKillsAndCollectsARunningChild) {
    long id = -1;
    {
        CapturedRun run("exec sleep 30");
        ASSERT_TRUE(run.started.Ok());
        id = run.started.process.Id();
        // Moved once, as owners do: only the last owner ends it.
        ChildProcess moved = std::move(run.started.process);
        EXPECT_FALSE(run.started.process.Started());
        EXPECT_FALSE(Gone(id));
    }
    // Killed and collected, not a zombie: the id names no process any more.
    EXPECT_TRUE(Gone(id));
}

TEST(ChildProcess, EndingALeaderOfItsGroupEndsWhatItStarted) {
    test_support::TempDir dir;
    SpawnOptions options;
    options.ownProcessGroup = true;
    options.workingFolder = dir.Path();
    CapturedRun run("sleep 30 & echo $! > helper; wait", options);
    ASSERT_TRUE(run.started.Ok());
    ASSERT_TRUE(Eventually([&] { return ReadFile(dir.Path() / "helper").ends_with("\n"); }));
    const long helper = std::stol(ReadFile(dir.Path() / "helper"));
    run.started.process.Terminate(2s);
    EXPECT_TRUE(run.started.process.Poll());
    EXPECT_TRUE(Eventually([&] { return Ended(helper); }));
}

TEST(ChildProcess, OneLeftRunningFinishesItsWorkAndIsCollected) {
    test_support::TempDir dir;
    long id = -1;
    {
        SpawnOptions options;
        options.workingFolder = dir.Path();
        // It goes on printing after its owner is gone: with nobody reading, it would block
        // on the full pipe, or die of the closed one, before it finished.
        CapturedRun run(
            "sleep 0.5; i=0; while [ $i -lt 3000 ]; do echo \"progress line $i\"; "
            "echo chatter >&2; i=$((i+1)); done; echo done > finished",
            options);
        ASSERT_TRUE(run.started.Ok());
        id = run.started.process.Id();
        run.started.process.LeaveRunningWhenDestroyed();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "finished"));
    EXPECT_TRUE(Eventually([&] { return ReadFile(dir.Path() / "finished") == "done\n"; }));
    EXPECT_TRUE(Eventually([&] { return Gone(id); }));
}

}  // namespace
}  // namespace corvane::platform
