/*
 * Checks secret masking and a log writer that queues lines and puts them in a file from behind the
 * callers' backs, stamped and masked. Append never waits for the disk: when the queue is full,
 * lines are dropped and a note in the log counts them. Flush waits, up to a limit, until the
 * queued lines are written, and the destructor writes what is left. The tests therefore flush or
 * destroy the writer before they read its output.
 */
#include "util/log_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/secret_mask.h"

namespace corvane::util {
namespace {

using namespace std::chrono_literals;
using test_support::ReadFile;

// Splits at line feeds only, so a carriage return stays at the end of its line. Empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The line without its stamp; nullopt when the stamp is missing or malformed.
std::optional<std::string> Unstamped(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    if (!std::regex_search(line, stamp)) {
        return std::nullopt;
    }
    // The stamp takes 23 characters, ten for the date, a space and twelve for the time, and one
    // more space follows it.
    return line.substr(24);
}

TEST(SecretMask, HidesEverySecretWhereverItStands) {
    // The empty entry must be ignored, as it would match everywhere. One secret is the start of
    // another, and the longer must win: masking tok first would leave "***-longer" readable.
    const SecretMask mask({"s3cr3t", "", "tok", "tok-longer"});
    struct Case {
        std::string text;
        std::string masked;
    };
    for (const Case& c :
         {Case{"no secret here", "no secret here"}, Case{"s3cr3t", "***"},
          Case{"a=s3cr3t&b=s3cr3ts3cr3t", "a=***&b=******"},
          Case{"Cookie: ttreq=tok-longer; tok", "Cookie: ttreq=***; ***"}, Case{"", ""}}) {
        EXPECT_EQ(mask.Apply(c.text), c.masked) << c.text;
    }
}

TEST(LogFileWriter, StampsMasksAndKeepsTheLinesOfConcurrentWriters) {
    test_support::TempDir folder;
    // The logs folder is not there yet; the writer has to create it.
    const std::filesystem::path file = folder.Path() / "logs" / "corvane.log";
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 1500;  // 12,000 in all, below the queue's bound
    {
        LogFileOptions options;
        options.secrets = {"hush"};
        LogFileWriter writer(file, options);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // writer can be captured by reference, as all threads are joined before it is
            // destroyed.
            threads.emplace_back([&writer, t] {
                for (int i = 0; i < kLinesEach; ++i) {
                    writer.Append("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                  " hush");
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // No Flush: the destructor finishes what is queued.
    }
    // Holds the next line number due from each thread. Lines of different threads may mix freely,
    // but those of one thread must arrive in order and without gaps.
    std::vector<int> nextOf(kThreads, 0);
    int count = 0;
    for (const std::string& line : Lines(ReadFile(file))) {
        const std::optional<std::string> text = Unstamped(line);
        ASSERT_TRUE(text) << line;
        int thread = -1;
        int number = -1;
        ASSERT_EQ(std::sscanf(text->c_str(), "thread %d line %d", &thread, &number), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, nextOf[thread]) << "out of order or lost before: " << line;
        nextOf[thread] = number + 1;
        EXPECT_TRUE(text->ends_with(" ***")) << line;
        ++count;
    }
    // The check in the loop cannot notice lines missing at a thread's end; the total does.
    EXPECT_EQ(count, kThreads * kLinesEach);
}

TEST(LogFileWriter, EchoesStampedLinesOneEachAndHidesSecretsSetLater) {
    test_support::TempDir folder("corvane-log-echo");
    const std::filesystem::path echoFile = folder.Path() / "echo.txt";
    std::FILE* echo = std::fopen(echoFile.c_str(), "w");
    ASSERT_NE(echo, nullptr);
    {
        LogFileOptions options;
        options.secrets = {"old-secret"};
        LogFileWriter writer(folder.Path() / "log.txt", options);
        writer.Append("before the echo");
        // Flushing before each switch settles the lines queued so far, so which lines are echoed,
        // and under which secrets, does not depend on timing.
        ASSERT_TRUE(writer.Flush(5s));
        writer.EchoTo(echo);
        writer.Append("two\r\nlines with old-secret");
        ASSERT_TRUE(writer.Flush(5s));
        // The new list replaces the old one, so old-secret is written out in clear from here on.
        writer.SetSecrets({"new-secret"});
        writer.Append("now new-secret and old-secret");
        ASSERT_TRUE(writer.Flush(5s));
        writer.EchoTo(nullptr);
        writer.Append("after the echo");
        ASSERT_TRUE(writer.Flush(5s));
    }
    std::fclose(echo);
    std::vector<std::string> echoed;
    for (const std::string& line : Lines(ReadFile(echoFile))) {
        const std::optional<std::string> text = Unstamped(line);
        ASSERT_TRUE(text.has_value()) << line;
        echoed.push_back(*text);
    }
    // A line's own breaks would split it in a journal: spaces there, as in one entry.
    EXPECT_EQ(echoed, (std::vector<std::string>{"two  lines with ***", "now *** and old-secret"}));
    const std::vector<std::string> logged = Lines(ReadFile(folder.Path() / "log.txt"));
    // Five lines from four appends: the file keeps the break inside the second one, whose latter
    // half has no stamp. That puts the line with the new secret at index 3.
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(Unstamped(logged[3]), "now *** and old-secret");
}

TEST(LogFileWriter, AStalledDiskDropsLinesWithACountedNoteAndNeverBlocks) {
    test_support::TempDir folder;
    // A named pipe nobody reads yet: the writer's open waits, as on a disk that stalls.
    const std::filesystem::path pipe = folder.Path() / "corvane.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    constexpr int kLines = 40;
    LogFileOptions options;
    options.maxQueuedLines = 10;
    // Held in an optional so that the test can destroy the writer at a chosen moment, before it
    // reads the pipe.
    std::optional<LogFileWriter> writer(std::in_place, pipe, options);
    for (int i = 0; i < kLines; ++i) {
        writer->Append("line " + std::to_string(i));
    }
    // Opening the reading end lets the writer's waiting open go through. Nothing is read until the
    // writer is gone, so its output has to fit the pipe's buffer, which these few short lines do.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writer->Flush(10s));
    writer.reset();  // closes the pipe's writing end
    std::string text;
    char buffer[4096];
    // read returns 0 only once the last writing end is closed; with the writer still alive this
    // loop would block.
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(reader);

    // The writer took a first batch (of at most ten lines) somewhere among the appends and
    // then stalled, with at most ten more queued behind it. Whatever the moment, each note
    // stands where lines went missing and counts exactly those, and the last line was
    // dropped: nothing waited for the disk.
    int expected = 0;
    int kept = 0;
    bool lastWasNote = false;
    for (const std::string& line : Lines(text)) {
        const std::optional<std::string> unstamped = Unstamped(line);
        ASSERT_TRUE(unstamped) << text;
        int number = -1;
        if (std::sscanf(unstamped->c_str(), "line %d", &number) == 1) {
            EXPECT_EQ(number, expected) << text;
            expected = number + 1;
            ++kept;
            lastWasNote = false;
            continue;
        }
        // Lines dropped in a row share one note, so two notes never stand next to each other.
        ASSERT_FALSE(lastWasNote) << text;
        int dropped = 0;
        ASSERT_EQ(std::sscanf(unstamped->c_str(), "… %d lines dropped", &dropped), 1) << text;
        // sscanf has its number before it reaches the words after it, so the full text is compared
        // here.
        EXPECT_EQ(*unstamped, LogFileWriter::DroppedNote(dropped)) << text;
        expected += dropped;
        lastWasNote = true;
    }
    EXPECT_EQ(expected, kLines) << text;
    EXPECT_TRUE(lastWasNote) << text;
    EXPECT_TRUE(kept >= 10 && kept <= 20) << text;
}

}  // namespace
}  // namespace corvane::util
