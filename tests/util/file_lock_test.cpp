// FileLock against locks other processes take on the same file, of each kind a
// downloader might use, and their release when those processes die.
#include "util/file_lock.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace corvane::util {
namespace {

enum class Kind { kFlock, kProcessRecord, kOpenFileRecord };

// A child process that locks `file` the given way, tells so through a pipe and waits to
// be killed. Only async-signal-safe calls after the fork.
pid_t HoldInChild(const char* file, Kind kind) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        const int descriptor = ::open(file, O_RDWR | O_CREAT, 0644);
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        const bool held =
            descriptor >= 0 &&
            (kind == Kind::kFlock           ? ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
             : kind == Kind::kProcessRecord ? ::fcntl(descriptor, F_SETLK, &record) == 0
                                            : ::fcntl(descriptor, F_OFD_SETLK, &record) == 0);
        const char answer = held ? 'y' : 'n';
        if (::write(ready[1], &answer, 1) != 1) {
            ::_exit(1);
        }
        while (true) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char answer = 'n';
    const bool told = pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    if (!told && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST(FileLock, MeetsAnotherProcesssLockOfEveryKindAndOutlivesNoProcess) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "v.mp4.lock";
    for (Kind kind : {Kind::kFlock, Kind::kProcessRecord, Kind::kOpenFileRecord}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const pid_t holder = HoldInChild(file.c_str(), kind);
        ASSERT_GT(holder, 0);
        EXPECT_EQ(FileLock(file, false).Result(), FileLock::Outcome::kHeldElsewhere);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        FileLock free(file, false);
        EXPECT_TRUE(free.Held());
    }
}

TEST(FileLock, AMissingFileIsNotMadeWhenNotAskedTo) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "none.lock";
    EXPECT_EQ(FileLock(file, false).Result(), FileLock::Outcome::kFailed);
    EXPECT_FALSE(std::filesystem::exists(file));
    FileLock made(file);
    EXPECT_TRUE(made.Held());
    // One holder at a time, also within one process.
    EXPECT_EQ(FileLock(file).Result(), FileLock::Outcome::kHeldElsewhere);
    EXPECT_TRUE(made.RemoveFileAndRelease());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(made.Held());
}

TEST(FileLock, ALookTellsTheRecordedHolderWithoutTakingTheLock) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.lock";
    EXPECT_EQ(LookAtFileLock(file).state, FileLockLook::State::kFree);  // no file yet
    {
        FileLock held(file);
        ASSERT_TRUE(held.Held());
        // Held but not yet recorded: held by someone unnamed.
        FileLockLook look = LookAtFileLock(file);
        EXPECT_EQ(look.state, FileLockLook::State::kHeld);
        EXPECT_FALSE(look.holderProcessId);
        // A longer id of an earlier holder must not survive past this one's line.
        std::ofstream(file, std::ios::binary) << "1234567890123\n";
        ASSERT_TRUE(held.RecordHolder());
        EXPECT_EQ(test_support::ReadFile(file), std::to_string(::getpid()) + "\n");
        look = LookAtFileLock(file);
        EXPECT_EQ(look.state, FileLockLook::State::kHeld);
        EXPECT_EQ(look.holderProcessId, ::getpid());
        // Looking took nothing: the holder still holds it, and nobody else can take it.
        EXPECT_EQ(FileLock(file).Result(), FileLock::Outcome::kHeldElsewhere);
    }
    // Let go: the recorded id stays in the file but names no holder.
    const FileLockLook look = LookAtFileLock(file);
    EXPECT_EQ(look.state, FileLockLook::State::kFree);
    EXPECT_FALSE(look.holderProcessId);
    EXPECT_FALSE(FileLock().RecordHolder());

    // Another process's record lock is seen as well.
    const pid_t holder = HoldInChild(file.c_str(), Kind::kOpenFileRecord);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(LookAtFileLock(file).state, FileLockLook::State::kHeld);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(LookAtFileLock(file).state, FileLockLook::State::kFree);
}

TEST(FileLock, LookingNeverStandsInTheWayOfSomeoneTakingTheLock) {
    // Were a look to take the lock even for a moment, some of these takes would be
    // refused while the other thread looks.
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.lock";
    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done.load()) {
            LookAtFileLock(file);
        }
    });
    int refused = 0;
    for (int attempt = 0; attempt < 3000; ++attempt) {
        refused += FileLock(file).Held() ? 0 : 1;
    }
    done.store(true);
    looker.join();
    EXPECT_EQ(refused, 0);
}

TEST(FileLock, ALookReadsOnlyAWholeRecordedId) {
    test_support::TempDir dir;
    const std::filesystem::path file = dir.Path() / "corvane.lock";
    FileLock held(file);
    ASSERT_TRUE(held.Held());
    const struct {
        const char* content;
        std::optional<long> id;
    } cases[] = {
        {"4321\n", 4321},       {"4321\nleft over\n", 4321},
        {"4321", std::nullopt},  // the line is not finished
        {"", std::nullopt},     {"x4321\n", std::nullopt},
        {"0\n", std::nullopt},  {"-5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(LookAtFileLock(file).holderProcessId, c.id);
    }
}

}  // namespace
}  // namespace corvane::util
