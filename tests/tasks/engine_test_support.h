#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/support/local_http_server.h"

// Small helpers of the engine's tests: bounded waits, files, the built downloader tool.
namespace corvane::tasks::testing {

// Polls `done` until it holds or `limit` has passed; the result of the last poll.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ per seed, so a mixed-up download shows.
inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// The downloader tool of this build.
inline std::filesystem::path BuiltDownloader() {
    return std::filesystem::path(CORVANE_BINARY_DIR) / "bin" / "youtube.exe";
}

// Puts the built downloader into `runFolder`/bin, as an installed copy has it.
inline bool InstallDownloader(const std::filesystem::path& runFolder) {
    std::error_code error;
    std::filesystem::create_directories(runFolder / "bin", error);
    return std::filesystem::copy_file(BuiltDownloader(), runFolder / "bin" / "youtube.exe",
                                      std::filesystem::copy_options::overwrite_existing, error);
}

// Requests as their handlers saw them. A handler records before its answer goes out, so a
// client holding its answer always finds its request here; the server's own record is
// written only after the answer and may lag behind.
class HandlerLog {
public:
    void Add(const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.target, request.headers, request.body});
    }
    std::vector<test_support::RecordedRequest> All() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Targets that start with `prefix`, in the order they came.
    std::vector<std::string> Targets(std::string_view prefix = {}) const {
        std::vector<std::string> targets;
        for (const auto& request : All()) {
            if (request.target.starts_with(prefix)) {
                targets.push_back(request.target);
            }
        }
        return targets;
    }

private:
    mutable std::mutex mutex_;
    std::vector<test_support::RecordedRequest> requests_;
};

}  // namespace corvane::tasks::testing
