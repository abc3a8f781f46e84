#pragma once

#include <string_view>

// Socket helpers of the loopback servers: the test servers use them, and so does the
// benches' capped file server, which compiles this file in. POSIX only, no test framework.
namespace corvane::test_support {

// A TCP socket listening on 127.0.0.1 at a port the system chose, stored in `port`; -1 when
// none could be made (a socket made on the way is closed again).
int ListenOnLoopback(int backlog, int& port);

// Writes all of `bytes`; false when the peer went away first. Never raises SIGPIPE.
bool SendAll(int socket, std::string_view bytes);

}  // namespace corvane::test_support
