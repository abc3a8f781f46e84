#pragma once

#include <filesystem>

// Real media for the stand-ins, made with Debian's ffmpeg: a picture stream and a sound
// stream apart, as today's site offers a video.
namespace corvane::test_support {

struct MediaParts {
    std::filesystem::path video;  // MPEG-4 picture, no sound
    std::filesystem::path audio;  // AAC sound, no picture
};

// Makes both parts of `seconds` seconds in `folder`; false when ffmpeg is missing or fails.
bool MakeMediaParts(const std::filesystem::path& folder, int seconds, MediaParts& parts);

}  // namespace corvane::test_support
