/*
 * Makes a test picture and a test tone by running ffmpeg twice as a child process, one run after
 * the other. Success means that both children exited normally with status 0.
 */
#include "tests/support/media_parts.h"

#include <cerrno>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace corvane::test_support {

namespace {

// Runs a program found on PATH with an argument vector and waits for it.
bool Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // argv only points into the strings of `arguments`, so these must stay alive and unchanged
    // until the spawn.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool MakeMediaParts(const std::filesystem::path& folder, int seconds, MediaParts& parts) {
    parts.video = folder / "picture.mp4";
    parts.audio = folder / "sound.m4a";
    const std::string duration = std::to_string(seconds);
    // The paths are set even on failure, and the sound is not attempted when the picture fails.
    return Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc=size=320x240:rate=25", "-t", duration, "-c:v", "mpeg4", "-an",
                parts.video.string()}) &&
           Run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                "sine=frequency=440", "-t", duration, "-c:a", "aac", "-vn", parts.audio.string()});
}

}  // namespace corvane::test_support
