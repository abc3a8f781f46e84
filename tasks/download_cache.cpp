#include "tasks/download_cache.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tasks/task_files.h"
#include "util/file_lock.h"

namespace corvane::tasks {

namespace {

// The output a downloader file in bin/ belongs to ("X.mp4.part.state" → "X.mp4"); empty
// for any other file.
std::string OutputOf(std::string_view name) {
    for (std::string_view suffix : {kPartStateSuffix, kPartSuffix, kLockSuffix}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            return std::string(name.substr(0, name.size() - suffix.size()));
        }
    }
    return {};
}

bool RemoveForGood(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return !error;
}

}  // namespace

void ClearDownloadCache(form::AppContext& context, const DownloadActivity& activity) {
    const std::filesystem::path bin = context.RunPath("bin");
    std::set<std::string> outputs;
    for (const auto& file : FindFiles(bin, "*.part|*.part.state|*.lock")) {
        if (std::string output = OutputOf(file.filename().string()); !output.empty()) {
            outputs.insert(std::move(output));
        }
    }
    int notRemoved = 0;
    std::set<std::string> busy;
    for (const std::string& output : outputs) {
        // A running download would lose its data; so would one that outlived an earlier
        // run of the program, which only its lock tells of.
        if (activity.IsInUse(output)) {
            busy.insert(output);
            continue;
        }
        const std::filesystem::path base = bin / output;
        util::FileLock lock(std::filesystem::path(base.string() + std::string(kLockSuffix)), false);
        if (lock.Result() == util::FileLock::Outcome::kHeldElsewhere) {
            busy.insert(output);
            continue;
        }
        // Held while the files go: a downloader started meanwhile finds the output busy.
        for (std::string_view suffix : {kPartSuffix, kPartStateSuffix}) {
            const std::filesystem::path file(base.string() + std::string(suffix));
            std::error_code error;
            if (std::filesystem::exists(file, error) && !RemoveForGood(file)) {
                ++notRemoved;
            }
        }
        if (lock.Held()) {
            lock.RemoveFileAndRelease();
        }
    }
    const TrashCount videos =
        DeleteMatchingFiles(bin, "*.mp4|*.m4a", [&](const std::filesystem::path& file) {
            const std::string name = file.filename().string();
            return activity.IsInUse(name) || busy.contains(name);
        });
    if (videos.notTrashed > 0) {
        context.AppendLog(NotTrashedMessage(videos.notTrashed));
    }
    if (notRemoved > 0) {
        context.AppendLog("无法删除：" + std::to_string(notRemoved) + " 个文件");
    }
    if (videos.notTrashed == 0 && notRemoved == 0) {
        context.AppendLog("缓存清理完毕");
    }
}

}  // namespace corvane::tasks
