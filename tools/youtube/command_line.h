#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::downloader {

// youtube.exe ADDRESS -o FILE [--ca-bundle PEM] [--connections N] [--min-speed BYTES]
//             [--min-speed-time SECONDS] [--referer URL] [--max-tries N]
struct CommandLine {
    std::string address;             // http:// or https:// only
    std::filesystem::path output;    // relative to the working folder
    std::filesystem::path caBundle;  // extra trusted authorities; empty: the system store
    // Sent as Referer with every request of the download (http:// or https:// only): the
    // page the address was taken from, without which some media servers refuse it.
    std::string referer;
    int connections = 3;  // parallel ranges when the server allows them
    // A transfer slower than this on average over the time below fails as too slow.
    std::int64_t minBytesPerSecond = 1024;
    int minSpeedSeconds = 60;
    // Attempts in all, as aria2c's --max-tries: a transfer that broke off after it had put
    // new bytes on the disk (a dropped connection, a server restarted mid-body) is resumed
    // from its record by the next one.
    int maxTries = 5;
};

struct ParsedCommandLine {
    std::optional<CommandLine> line;
    std::string problem;  // set when `line` is empty
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace corvane::downloader
