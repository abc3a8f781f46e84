#include "tasks/stream_join.h"

#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

#include "platform/runnable_file.h"
#include "tasks/downloader_process.h"

namespace corvane::tasks {

namespace {

// Where a shell looks when PATH is not set.
constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// What running one of FFmpeg's programs to its end gave.
struct ToolRun {
    std::string failure;  // empty when it ran and exited 0
    std::vector<std::string> outputLines;
};

// Runs `program` with `arguments` in `folder` (with the downloader's own child runner: an
// argument vector, pipes drained, waited for in stoppable slices) and collects its output
// lines. A stop ends the program rather than leaving it to write a file nobody wants.
ToolRun RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder) {
    ToolRun run;
    DownloaderProcess process;
    process.EndWithOwner();
    process.SetOutputLineHandler(
        [&run](std::string_view line) { run.outputLines.emplace_back(line); });
    std::string problem;
    if (!process.Start(program, arguments, folder, problem)) {
        run.failure = problem;
        return run;
    }
    const DownloaderProcess::ExitStatus exit = process.Wait();
    if (exit.Succeeded()) {
        return run;
    }
    // FFmpeg says what went wrong in its last line; a bare status is the next best thing.
    run.failure = process.LastErrorLine();
    if (run.failure.empty()) {
        run.failure = program.filename().string() +
                      (exit.exitedNormally ? " 退出码 " : " 被信号结束 ") +
                      std::to_string(exit.code);
    }
    return run;
}

// Removes the joined file on every way out but a successful one, a stop included.
class UnfinishedFile {
public:
    explicit UnfinishedFile(std::filesystem::path file) : file_(std::move(file)) {}
    ~UnfinishedFile() {
        if (!kept_) {
            std::error_code error;
            std::filesystem::remove(file_, error);
        }
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    void Keep() { kept_ = true; }

private:
    std::filesystem::path file_;
    bool kept_ = false;
};

}  // namespace

std::string ProgramSearchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? std::string(path) : std::string(kDefaultSearchPath);
}

std::filesystem::path FindProgram(std::string_view program, std::string_view searchPath) {
    while (true) {
        const std::size_t colon = searchPath.find(':');
        const std::filesystem::path folder(searchPath.substr(0, colon));
        if (folder.is_absolute()) {
            const std::filesystem::path candidate = folder / program;
            if (platform::IsRunnableFile(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        searchPath.remove_prefix(colon + 1);
    }
}

std::string MissingJoinTool(std::string_view searchPath) {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        if (FindProgram(tool, searchPath).empty()) {
            return std::string("找不到 ") + tool;
        }
    }
    return {};
}

std::string JoinStreams(const std::filesystem::path& folder, const std::string& videoName,
                        const std::string& audioName, const std::string& joinedName,
                        std::string_view searchPath) {
    if (std::string missing = MissingJoinTool(searchPath); !missing.empty()) {
        return missing;
    }
    const std::filesystem::path ffmpeg = FindProgram("ffmpeg", searchPath);
    const std::filesystem::path ffprobe = FindProgram("ffprobe", searchPath);
    // Declared before the runs, so a stop kills FFmpeg before its file goes.
    UnfinishedFile joined(folder / joinedName);
    // The first picture stream and the first sound stream, copied as they are. Both maps
    // are optional: a part without its kind of stream then gives a result the check below
    // names, rather than FFmpeg's words about a map. The index goes to the front of the
    // file, so that a player can start before it has read all of it.
    const ToolRun join =
        RunToEnd(ffmpeg,
                 {"-nostdin", "-y", "-loglevel", "error", "-i", videoName, "-i", audioName, "-map",
                  "0:v:0?", "-map", "1:a:0?", "-c", "copy", "-movflags", "+faststart", joinedName},
                 folder);
    if (!join.failure.empty()) {
        return "合并音视频失败：" + join.failure;
    }
    const ToolRun probe = RunToEnd(
        ffprobe,
        {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", joinedName},
        folder);
    if (!probe.failure.empty()) {
        return "合并音视频失败：" + probe.failure;
    }
    std::set<std::string> kinds;
    for (const std::string& line : probe.outputLines) {
        kinds.insert(line.substr(0, line.find(',')));
    }
    if (!kinds.contains("video")) {
        return "合并结果缺少视频流";
    }
    if (!kinds.contains("audio")) {
        return "合并结果缺少音频流";
    }
    joined.Keep();
    return {};
}

}  // namespace corvane::tasks
