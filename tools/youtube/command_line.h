#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::downloader {

// youtube.exe ADDRESS -o FILE [--ca-bundle PEM] [--connections N]
struct CommandLine {
    std::string address;             // http:// or https:// only
    std::filesystem::path output;    // relative to the working folder
    std::filesystem::path caBundle;  // extra trusted authorities; empty: the system store
    int connections = 3;             // parallel ranges when the server allows them
};

struct ParsedCommandLine {
    std::optional<CommandLine> line;
    std::string problem;  // set when `line` is empty
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace corvane::downloader
