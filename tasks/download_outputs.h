#pragma once

#include <array>
#include <string>

namespace corvane::tasks {

// The files a download of one video finishes in bin/, each with the downloader's partial
// files beside it (".part", ".part.state", ".lock"). A video the site offers whole comes as
// one file; one whose picture and sound come apart comes as two parts, joined into a third
// file before it is saved. Each part has a name of its own, so that a restart resumes each.
inline std::string WholeOutput(const std::string& articleId) {
    return articleId + ".mp4";
}
inline std::string VideoPartOutput(const std::string& articleId) {
    return articleId + ".video.mp4";
}
inline std::string AudioPartOutput(const std::string& articleId) {
    return articleId + ".audio.m4a";
}
inline std::string JoinedOutput(const std::string& articleId) {
    return articleId + ".joined.mp4";
}

inline std::array<std::string, 4> OutputsOf(const std::string& articleId) {
    return {WholeOutput(articleId), VideoPartOutput(articleId), AudioPartOutput(articleId),
            JoinedOutput(articleId)};
}

}  // namespace corvane::tasks
