#include "app/program_start.h"

#include <string>
#include <system_error>

#include "form/folders.h"
#include "form/run_folder.h"
#include "net/tls_trust.h"
#include "session/kit_startup.h"
#include "util/atomic_file.h"

namespace corvane::app {

namespace {

// The folders the program writes with WriteFileAtomically. A kill between a write and its
// rename leaves a temporary file there that nothing else would ever remove; the save
// folder is the user's and is left alone.
void RemoveLeftoversOfKilledWrites(const std::filesystem::path& runFolder) {
    for (const char* folder : {"data", "data/dai", "data/old", "xigua_user"}) {
        util::RemoveAtomicWriteLeftovers(runFolder / folder);
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(runFolder / "xigua_user", error), end;
         !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_directory(entryError)) {
            util::RemoveAtomicWriteLeftovers(it->path());
        }
    }
}

}  // namespace

std::filesystem::path RunLockPath(const std::filesystem::path& runFolder) {
    return runFolder / "data" / "corvane.lock";
}

ProgramStart PrepareProgramStart(const std::filesystem::path& executableFolder) {
    ProgramStart start;
    start.runFolder = form::ResolveRunFolder(executableFolder);
    form::EnsureFolderPath(start.runFolder / "data");
    // Before anything else is read or written: a second copy must leave the first's files
    // as they are, the temporary files of its writes in flight included.
    start.runLock = util::FileLock(RunLockPath(start.runFolder));
    if (start.runLock.Result() == util::FileLock::Outcome::kHeldElsewhere) {
        start.otherCopyRunning = true;
        start.otherCopyProcessId =
            util::LookAtFileLock(RunLockPath(start.runFolder)).holderProcessId;
        return start;
    }
    // Recorded so that a second copy, or corvane --status, can say which process runs here.
    start.runLock.RecordHolder();
    if (!start.runLock.Held()) {
        // A folder that cannot take the lock still runs the program, unguarded.
        start.logLines.push_back("无法锁定程序文件夹：" + RunLockPath(start.runFolder).string());
    }
    RemoveLeftoversOfKilledWrites(start.runFolder);
    // The downloader works in bin/ below the run folder, wherever the tool itself lives (an
    // installed copy runs the one beside the program), so the folder must be there.
    form::EnsureFolderPath(start.runFolder / "bin");
    form::ConfigLoadResult loaded =
        form::LoadOrCreateConfig(start.runFolder / "data" / "config.ini");
    start.config = std::move(loaded.config);
    if (!loaded.problem.empty()) {
        start.logLines.push_back("配置文件问题：" + loaded.problem);
    }
    if (!start.config.caBundle.empty() && !net::SetTrustedCaBundle(start.config.caBundle)) {
        start.logLines.push_back("无法读取证书文件：" + start.config.caBundle.string());
    }
    // The browser kit is made ready before the window exists; a kit of another version
    // would answer differently than the program expects, so the program does not start.
    start.kitProblem = session::StartKitLibrary(start.runFolder);
    return start;
}

bool RefuseSecondCopy(const ProgramStart& start, form::UiServices& ui) {
    if (!start.otherCopyRunning) {
        return false;
    }
    const std::string holder = start.otherCopyProcessId
                                   ? "（进程 " + std::to_string(*start.otherCopyProcessId) + "）"
                                   : std::string();
    ui.ShowMessage("Corvane 已在此文件夹运行：" + start.runFolder.string() + holder +
                   "\r\n同一文件夹只能运行一个 Corvane。");
    return true;
}

bool RefuseToStartWithoutWindow(const ProgramStart& start, form::UiServices& ui) {
    if (RefuseSecondCopy(start, ui)) {
        return true;
    }
    if (!start.kitProblem.empty()) {
        ui.ShowMessage(start.kitProblem);
        return true;
    }
    return false;
}

}  // namespace corvane::app
