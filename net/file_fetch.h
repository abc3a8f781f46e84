#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::net {

// What a server says about one file before it is downloaded.
struct RemoteFileInfo {
    int status = 0;              // of the final answer after redirects; 0 when none arrived
    std::int64_t size = -1;      // whole size in bytes, -1 when the server does not tell
    bool acceptsRanges = false;  // a range request came back as that range
    // The validators that tell one version of the file from another; empty when not given.
    std::string etag;
    std::string lastModified;
    std::string failure;  // empty when a usable answer arrived; else why not
};

// How long a download may wait and how slow it may be before it gives up.
struct TransferLimits {
    std::chrono::milliseconds connect{60000};
    // A transfer whose average speed over the window stays under this floor fails as too
    // slow; a server that sends nothing at all, also before its head, fails the same way.
    std::int64_t minBytesPerSecond = 1024;
    std::chrono::seconds minSpeedWindow{60};
};

// Asks for the first byte of `address` (redirects followed, certificates checked) and reads
// the answer's head only. A web page or an API error where the file should be is a failure,
// and so is a failed redirect, in libcurl's words. `referer`, when not empty, goes as the
// Referer header: the page the address was taken from, without which some media servers
// refuse it.
RemoteFileInfo ProbeRemoteFile(const std::string& address, const TransferLimits& limits = {},
                               const std::string& referer = {});

struct RangeOutcome {
    // The server answered with the file (that range of it or not); false when no answer
    // arrived, or an error status.
    bool answered = false;
    // The bytes, only when the answer was exactly the range asked for.
    std::optional<std::string> bytes;
    std::string failure;  // why not, when the bytes are missing
};

// Asks for bytes [first, first + length) of `address` (length > 0) and keeps them in
// memory when the server answers with that very range, in full and not encoded. For small
// ranges only: the body is not kept beyond `length` bytes. `referer` as for
// ProbeRemoteFile.
RangeOutcome FetchRange(const std::string& address, std::int64_t first, std::int64_t length,
                        const TransferLimits& limits = {}, const std::string& referer = {});

struct FetchOutcome {
    bool complete = false;
    std::int64_t size = 0;  // bytes in the file afterwards
    std::string failure;    // why the file is not complete
};

// Called after each chunk written: the whole size (-1 when unknown) and the bytes in the
// file so far.
using FetchProgress = std::function<void(std::int64_t total, std::int64_t done)>;

// Downloads `address` into `file` from its first byte over one connection (what is in the
// file is replaced). Complete only when the transfer ended cleanly and the file holds as
// many bytes as the server announced, in this answer's head or, without one there, as
// `knownSize` (from a probe; -1: not known); a body cut short stays in the file. A web
// page, an error status or an encoded body is refused before a byte is written. `referer`
// as for ProbeRemoteFile.
// On a worker whose stop is requested the transfer ends and WorkerStopped is thrown.
FetchOutcome FetchToFile(const std::string& address, const std::filesystem::path& file,
                         const FetchProgress& progress = {}, const TransferLimits& limits = {},
                         std::int64_t knownSize = -1, const std::string& referer = {});

}  // namespace corvane::net
