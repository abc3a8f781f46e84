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

}  // namespace
}  // namespace corvane::platform
