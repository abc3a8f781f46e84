#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane::net {

// What a server says about one file before it is downloaded.
struct RemoteFileInfo {
    int status = 0;              // of the final answer after redirects; 0 when none arrived
    std::int64_t size = -1;      // whole size in bytes, -1 when the server does not tell
    bool acceptsRanges = false;  // a range request came back as that range
    std::string failure;         // empty when a usable answer arrived; else why not
};

// Asks for the first byte of `address` (redirects followed, certificates checked) and reads
// the answer's head only.
RemoteFileInfo ProbeRemoteFile(const std::string& address);

struct FetchOutcome {
    bool complete = false;
    std::int64_t size = 0;  // bytes in the file afterwards
    std::string failure;    // why the file is not complete
};

// Called after each chunk written: the whole size (-1 when unknown) and the bytes in the
// file so far.
using FetchProgress = std::function<void(std::int64_t total, std::int64_t done)>;

// Downloads `address` into `file` over one connection. Bytes already in the file are kept
// and the rest is asked for with a range request; a server that ignores the range sends
// the whole file, which then replaces them. Complete only when the transfer ended cleanly
// and the file holds as many bytes as the server announced.
// On a worker whose stop is requested the transfer ends and WorkerStopped is thrown.
FetchOutcome FetchToFile(const std::string& address, const std::filesystem::path& file,
                         const FetchProgress& progress = {});

}  // namespace corvane::net
