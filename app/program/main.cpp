// Corvane: finds Xigua Video videos and downloads them into a folder.
//
// This program answers the switches that need no window (the usage, the version, the site
// check, the status, the run as a service) without Qt; for the window it runs
// corvane-window, beside it, in its place.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/service_run.h"
#include "app/site_check_command.h"
#include "net/curl_global.h"
#include "platform/heap_arenas.h"
#include "platform/process_image.h"
#include "util/program_paths.h"

using namespace corvane;

namespace {

constexpr std::string_view kWindowProgram = "corvane-window";

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Whether Qt has anywhere to open the window: a display, or a platform named for it.
bool HasWindowPlatform(int argc, char* argv[]) {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("-platform") || argument.starts_with("--platform")) {
            return true;
        }
    }
    return false;
}

int StartWindow(int argc, char* argv[]) {
    if (!HasWindowPlatform(argc, argv)) {
        std::fputs(
            "corvane: no display to open the window on; to work without a window, run\n"
            "corvane --no-window --run JOBS (see corvane --help)\n",
            stderr);
        return EXIT_FAILURE;
    }
    const std::filesystem::path window = util::ExecutableFolder() / kWindowProgram;
    const std::string failure =
        platform::ReplaceProcessImage(window, std::vector<std::string>(argv, argv + argc));
    std::fprintf(stderr, "corvane: cannot start the window %s: %s\n", window.c_str(),
                 failure.c_str());
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char* argv[]) {
    platform::LimitHeapArenas();
    const app::CommandLine commandLine = app::ParseCommandLine({argv + 1, argv + argc});
    switch (commandLine.action) {
        case app::CommandLine::Action::kRun:
            return StartWindow(argc, argv);
        case app::CommandLine::Action::kCheckSite: {
            // A browser of its own and no Qt at all. Like a window's run it ends without
            // unwinding: the kit's threads may still be about.
            net::CurlGlobal curl;
            std::_Exit(app::RunSiteCheck(util::ExecutableFolder(), commandLine.authorId));
        }
        case app::CommandLine::Action::kService: {
            net::CurlGlobal curl;
            std::_Exit(app::RunService(util::ExecutableFolder(), commandLine.jobs));
        }
        default:
            return app::AnswerOnTerminal(commandLine, CORVANE_VERSION);
    }
}
