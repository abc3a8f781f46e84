#pragma once

// Real media made with FFmpeg for the tests of videos whose picture and sound come apart:
// a short H.264 picture stream and an AAC sound stream, each in a file of its own as the
// site serves them, and what ffprobe finds in a file.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tasks/downloader_process.h"
#include "tasks/stream_join.h"
#include "tests/support/temp_dir.h"
#include "tests/tasks/engine_test_support.h"

namespace corvane::tasks::testing {

// Runs one of FFmpeg's programs in `folder`; its output lines, or nothing when it failed.
inline std::optional<std::vector<std::string>> RunFfmpegTool(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& folder) {
    const std::filesystem::path path = FindProgram(program, ProgramSearchPath());
    if (path.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    DownloaderProcess process;
    process.SetOutputLineHandler([&lines](std::string_view line) { lines.emplace_back(line); });
    std::string problem;
    if (!process.Start(path, arguments, folder, problem) || !process.Wait().Succeeded()) {
        return std::nullopt;
    }
    return lines;
}

// The kinds of stream ffprobe finds in `file` ("video", "audio"); empty when it finds none
// or cannot read it.
inline std::set<std::string> StreamKinds(const std::filesystem::path& file) {
    const auto lines = RunFfmpegTool(
        "ffprobe",
        {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file.string()},
        file.parent_path());
    return lines ? std::set<std::string>(lines->begin(), lines->end()) : std::set<std::string>{};
}

// A picture stream and a sound stream of `seconds` each, as the bytes of an .mp4 and an
// .m4a file; both empty when FFmpeg could not make them.
struct MediaParts {
    std::string video;
    std::string audio;
};

inline MediaParts MakeMediaParts(int seconds, const std::string& size = "160x120") {
    test_support::TempDir folder("corvane-media-parts");
    const std::string duration = std::to_string(seconds);
    const bool made = RunFfmpegTool("ffmpeg",
                                    {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc=size=" + size + ":rate=25", "-t", duration, "-c:v",
                                     "libx264", "-pix_fmt", "yuv420p", "-an", "video.mp4"},
                                    folder.Path()) &&
                      RunFfmpegTool("ffmpeg",
                                    {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100", "-t", duration, "-c:a",
                                     "aac", "-vn", "audio.m4a"},
                                    folder.Path());
    if (!made) {
        return {};
    }
    return {ReadFile(folder.Path() / "video.mp4"), ReadFile(folder.Path() / "audio.m4a")};
}

// Two seconds of each, made once for the whole test program.
inline const MediaParts& SmallMediaParts() {
    static const MediaParts parts = MakeMediaParts(2);
    return parts;
}

}  // namespace corvane::tasks::testing
