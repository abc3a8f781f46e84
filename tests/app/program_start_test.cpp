// Start-up over a program folder: one copy per folder, and what a killed run left of its
// atomic writes is cleared before the program reads anything.
#include "app/program_start.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "browser/library_calls.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace corvane::app {
namespace {

using Clock = std::filesystem::file_time_type;

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every file below `folder` with its content and time of last change.
std::map<std::string, std::pair<std::string, Clock>> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::string, Clock>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), folder).string()] = {
                test_support::ReadFile(entry.path()), entry.last_write_time()};
        }
    }
    return files;
}

// A child process started with an argument vector; killed and collected on the way out.
class Child {
public:
    explicit Child(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // A group of its own, so that a kill reaches whatever it started too.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        started_ = posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) == 0;
        posix_spawnattr_destroy(&attributes);
    }
    ~Child() { Kill(); }
    bool Started() const { return started_; }
    void Kill() {
        if (started_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            started_ = false;
        }
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

class ProgramStartTest : public ::testing::Test {
protected:
    void TearDown() override { browser::form_set_run_dir({}); }

    test_support::TempDir folder_{"corvane-program-start"};
    form::RecordingUiServices ui_;
};

TEST_F(ProgramStartTest, ASecondCopyOnTheSameFolderIsRefusedAndTouchesNothing) {
    ProgramStart first = PrepareProgramStart(folder_.Path());
    ASSERT_TRUE(first.runLock.Held());
    EXPECT_FALSE(RefuseSecondCopy(first, ui_));
    // A write of the first copy in flight, and its settings changed since its start.
    WriteFile(folder_.Path() / "data" / "dai" / "7.json.tmp-0123456789abcdef", "{\"title\":");
    WriteFile(folder_.Path() / "data" / "config.ini", "[hosts]\nsite=first\n");
    const auto before = Snapshot(folder_.Path());

    const ProgramStart second = PrepareProgramStart(folder_.Path());
    EXPECT_TRUE(second.otherCopyRunning);
    EXPECT_FALSE(second.runLock.Held());
    EXPECT_EQ(Snapshot(folder_.Path()), before);
    EXPECT_TRUE(RefuseSecondCopy(second, ui_));
    ASSERT_EQ(ui_.Messages().size(), 1u);
    // The first copy is this test's process: the message names it.
    EXPECT_EQ(second.otherCopyProcessId, ::getpid());
    EXPECT_EQ(ui_.Messages()[0], "Corvane 已在此文件夹运行：" + folder_.Path().string() +
                                     "（进程 " + std::to_string(::getpid()) +
                                     "）\r\n同一文件夹只能运行一个 Corvane。");

    // Once the first has ended, the folder is free again.
    first = ProgramStart{};
    const ProgramStart third = PrepareProgramStart(folder_.Path());
    EXPECT_TRUE(third.runLock.Held());
    EXPECT_FALSE(third.otherCopyRunning);
}

TEST_F(ProgramStartTest, TheLockGoesWithItsProcessAndIsNotInheritedByChildren) {
    std::filesystem::create_directories(folder_.Path() / "data");
    const std::string lockFile = RunLockPath(folder_.Path()).string();
    const std::string marker = (folder_.Path() / "locked").string();
    {
        // Another process holding the folder, killed without a chance to clean up.
        // flock(1) holds the lock itself: "-o" keeps it from the command it runs.
        Child holder({"/usr/bin/flock", "-n", "-o", lockFile, "/bin/sh", "-c",
                      "touch '" + marker + "'; exec sleep 60"});
        ASSERT_TRUE(holder.Started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(std::filesystem::exists(marker));
        const ProgramStart refused = PrepareProgramStart(folder_.Path());
        EXPECT_TRUE(refused.otherCopyRunning);
        // A holder that recorded no id is named by its folder alone.
        EXPECT_FALSE(refused.otherCopyProcessId);
        ASSERT_TRUE(RefuseSecondCopy(refused, ui_));
        EXPECT_EQ(ui_.Messages().back(), "Corvane 已在此文件夹运行：" + folder_.Path().string() +
                                             "\r\n同一文件夹只能运行一个 Corvane。");
        holder.Kill();
        EXPECT_TRUE(PrepareProgramStart(folder_.Path()).runLock.Held());
    }
    // Downloaders the program starts outlive it; they must not keep its folder locked.
    ProgramStart program = PrepareProgramStart(folder_.Path());
    ASSERT_TRUE(program.runLock.Held());
    Child downloader({"/bin/sleep", "60"});
    ASSERT_TRUE(downloader.Started());
    program = ProgramStart{};
    EXPECT_TRUE(PrepareProgramStart(folder_.Path()).runLock.Held());
}

TEST_F(ProgramStartTest, LeftoversOfKilledAtomicWritesAreRemovedAtStart) {
    const std::string suffix = ".tmp-0123456789abcdef";
    struct Case {
        std::string file;
        bool removed;
    };
    const Case cases[] = {
        {"data/config.ini" + suffix, true},
        {"data/dai/6900000000000000001.json" + suffix, true},
        {"data/old/6900000000000000001.vesko" + suffix, true},
        {"xigua_user/作者/6900000000000000001.json" + suffix, true},
        {"data/dai/6900000000000000001.json", false},
        {"data/dai/a.json.tmp-0123", false},               // not the writer's suffix
        {"data/dai/a.json.tmp-0123456789ABCDEF", false},   // the writer writes lower case
        {"data/dai/a.json.tmp-0123456789abcdefg", false},  // one character too many
        {"down/标题.jpg" + suffix, false},                 // the user's save folder
        {"xigua_user/作者/深/1.json" + suffix, false},     // below an author folder
    };
    for (const Case& c : cases) {
        WriteFile(folder_.Path() / c.file, "x");
    }
    const ProgramStart start = PrepareProgramStart(folder_.Path());
    ASSERT_TRUE(start.runLock.Held());
    for (const Case& c : cases) {
        EXPECT_EQ(std::filesystem::exists(folder_.Path() / c.file), !c.removed) << c.file;
    }
}

}  // namespace
}  // namespace corvane::app
