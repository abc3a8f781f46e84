#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::tasks {

// The folders programs are looked for in: PATH, or the usual system folders without one.
std::string ProgramSearchPath();

// The first file named `program` in the folders of `searchPath` (separated by ':', as in
// PATH) that this process may run; empty when none is. Relative folders are passed over:
// they would name a different place for every working folder.
std::filesystem::path FindProgram(std::string_view program, std::string_view searchPath);

// Why a join could not even start: "找不到 ffmpeg" or "找不到 ffprobe" when one of them is
// not in `searchPath`; empty when both are there. Asked before a video's parts are
// downloaded, so that none is downloaded in vain.
std::string MissingJoinTool(std::string_view searchPath = ProgramSearchPath());

// Joins the picture of `videoName` and the sound of `audioName`, files in `folder`, into
// `joinedName` there with FFmpeg (ffmpeg and ffprobe found in `searchPath`), copying both
// streams as they are, and checks that the result holds a video and an audio stream.
// Returns an empty text when the joined file is complete and holds both, else why not in
// the words the download's row shows ("合并音视频失败：…", "合并结果缺少音频流",
// "找不到 ffmpeg"); no joined file is left then. The two inputs are never changed.
// A wait point: on a worker whose stop is requested it ends FFmpeg and its unfinished file
// and throws WorkerStopped.
std::string JoinStreams(const std::filesystem::path& folder, const std::string& videoName,
                        const std::string& audioName, const std::string& joinedName,
                        std::string_view searchPath = ProgramSearchPath());

}  // namespace corvane::tasks
