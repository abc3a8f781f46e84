#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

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

}  // namespace corvane::tasks::testing
