/*
 * Prepares the kit in a fixed order: run folder, log handler, version check, then the elevation
 * note. A version mismatch returns its message at once, so the note is written only when the kit
 * matches. Failing to write the note does not stop the start.
 */
#include "session/kit_startup.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "browser/library_calls.h"
#include "form/folders.h"
#include "platform/local_time.h"
#include "platform/process_identity.h"

namespace corvane::session {

std::string KitVersionMismatchMessage(std::string_view answeredVersion) {
    if (answeredVersion == browser::kKitVersion) {
        return {};
    }
    std::string message = "\r\nowlform.dll版本不匹配！！！\r\n owlform.dll 版本号：";
    message += answeredVersion;
    message += "\r\n模块版本号：";
    message += browser::kKitVersion;
    message += "\r\n请不要在同一个目录运行多个不同版本的程序（示例程序、元素探测工具等）";
    return message;
}

bool AppendNoElevationNote(const std::filesystem::path& runFolder, long processId,
                           const std::tm& localTime) {
    const std::filesystem::path folder = runFolder / "logs";
    if (!form::EnsureFolderPath(folder)) {
        return false;
    }
    char time[32];
    // strftime returns 0 when the text does not fit; this format takes 19 characters and a
    // terminator for a four-digit year, within the 32.
    if (std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &localTime) == 0) {
        return false;
    }
    // Binary mode keeps each \r\n as written, where text mode on Windows would make it \r\r\n.
    std::ofstream out(folder / "error.log", std::ios::binary | std::ios::app);
    out << "  进程ID：" << processId << "\r\n"
        << "运行时间：" << time << "\r\n"
        << "程序未以管理员权限运行，可能会导致部分功能失效，请留意.";
    // Flushed before the state is read, so that a failed write counts as well as a failed open.
    out.flush();
    return static_cast<bool>(out);
}

std::string StartKitLibrary(const std::filesystem::path& runFolder) {
    browser::form_set_run_dir(runFolder);
    // The kit's own texts are for its developers; the program reports what matters itself.
    browser::form_logcall([](std::string_view) {});
    std::string mismatch =
        KitVersionMismatchMessage(browser::form_common_api("owlform", "version"));
    if (!mismatch.empty()) {
        return mismatch;
    }
    if (!platform::RunsAsAdministrator()) {
        const std::time_t now =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        AppendNoElevationNote(runFolder, platform::CurrentProcessId(), platform::LocalTime(now));
    }
    return {};
}

}  // namespace corvane::session
