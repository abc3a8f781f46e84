#include "app/program_start.h"

#include "form/folders.h"
#include "form/run_folder.h"
#include "net/tls_trust.h"
#include "session/kit_startup.h"

namespace corvane::app {

ProgramStart PrepareProgramStart(const std::filesystem::path& executableFolder) {
    ProgramStart start;
    start.runFolder = form::ResolveRunFolder(executableFolder);
    form::EnsureFolderPath(start.runFolder / "data");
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

}  // namespace corvane::app
