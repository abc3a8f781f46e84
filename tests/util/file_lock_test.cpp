// FileLock against locks other processes take on the same file, of each kind a
// downloader might use, and their release when those processes die.
#include "util/file_lock.h"

#include <chrono>
#include <csignal>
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

}  // namespace
}  // namespace corvane::util
