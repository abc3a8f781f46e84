#include "platform/heap_arenas.h"

#include <malloc.h>
#include <stdio.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

// The arenas the allocator has made so far, from its own report.
int HeapArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (report == nullptr || malloc_info(0, report) != 0) {
        return -1;
    }
    std::fclose(report);
    const std::string info(text, size);
    std::free(text);
    int arenas = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
         at = info.find("<heap nr=", at + 1)) {
        ++arenas;
    }
    return arenas;
}

// Threads that allocate at once, each holding memory while the others do: without the
// limit glibc hands most of them an arena of their own.
int ArenasAfterBusyThreads() {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&go] {
            while (!go) {
            }
            std::vector<std::string> kept;
            for (int i = 0; i < 20000; ++i) {
                kept.emplace_back(64 + i % 512, 'x');
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    return HeapArenas();
}

// In a process of its own, so that no earlier test's threads have made arenas already.
TEST(HeapArenasDeathTest, BusyThreadsShareTwoArenas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LimitHeapArenas();
            std::exit(ArenasAfterBusyThreads() <= 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Anonymous memory of this process in KiB, as /proc/self/status says.
long ResidentAnonymousKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "RssAnon: %ld", &kib) == 1) {
            break;
        }
    }
    std::fclose(status);
    return kib;
}

TEST(HeapArenasDeathTest, FreedMemoryBetweenKeptBlocksGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the checkers' allocator holds the memory, not the C library's";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // 64 MiB in blocks under the size the allocator maps on its own, all freed but
            // the last, which keeps the heap's end where it is: free() alone gives nothing
            // back.
            std::vector<char*> blocks;
            for (int i = 0; i < 2048; ++i) {
                char* block = static_cast<char*>(std::malloc(32 * 1024));
                for (int at = 0; at < 32 * 1024; at += 4096) {
                    block[at] = 1;
                }
                blocks.push_back(block);
            }
            for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
                std::free(blocks[i]);
            }
            const long before = ResidentAnonymousKiB();
            ReturnFreedMemory();
            const long after = ResidentAnonymousKiB();
            std::free(blocks.back());
            std::exit(before - after > 32 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::platform
