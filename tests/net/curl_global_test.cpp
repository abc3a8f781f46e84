#include "net/curl_global.h"

#include <cerrno>
#include <csignal>

#include <unistd.h>

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

// A peer that closes its end while the program writes must cost one transfer, not the
// process: once libcurl is set up, a write into a closed pipe or socket fails with EPIPE.
TEST(CurlGlobal, WritingToAClosedPeerFailsInsteadOfEndingTheProcess) {
    std::signal(SIGPIPE, SIG_DFL);
    CurlGlobal curl;
    ASSERT_TRUE(curl.Ok());

    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);  // without the fix the test process dies here
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

}  // namespace
}  // namespace corvane::net
