/*
 * Starts Chromium driven over two pipes and reads back its output when a start must be explained.
 * LaunchChromium takes a snapshot of the environment, lets CheckLaunchable refuse a start that
 * cannot work, creates the profile folder and the pipes, and builds the switches with
 * ChromiumArguments before it spawns. The checks and the switches use the same snapshot, so they
 * agree about root and the display. The caller's LaunchedBrowser is filled in only after the spawn
 * has succeeded. OutputTail works on the log file whose path is handed over there.
 */
#include "browser/detail/chromium_launch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/pipe.h"
#include "platform/process_identity.h"
#include "platform/runnable_file.h"

namespace corvane::browser::detail {

namespace {

// The browser talks to nothing but the pages it is sent to: no sign-in, sync,
// component or field-trial downloads, crash uploads or first-run dialogs, and pages in
// the background are not slowed down (the program reads pages nobody looks at).
constexpr const char* kQuietSwitches[] = {
    "--remote-debugging-pipe",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-quic",
    "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--disable-breakpad",
    "--no-pings",
    "--metrics-recording-only",
    "--password-store=basic",
    "--disable-popup-blocking",
    "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows",
    "--disable-renderer-backgrounding",
};

bool NonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0';
}

}  // namespace

LaunchEnvironment LaunchEnvironment::OfThisProcess() {
    LaunchEnvironment environment;
    environment.runningAsRoot = platform::RunsAsAdministrator();
    environment.hasDisplay =
        NonEmptyEnvironment("DISPLAY") || NonEmptyEnvironment("WAYLAND_DISPLAY");
    return environment;
}

std::vector<std::string> ChromiumArguments(std::string_view program,
                                           const BrowserStartOptions& options,
                                           const LaunchEnvironment& environment) {
    // The program name must stay first: LaunchChromium cuts off exactly one element before it
    // spawns.
    std::vector<std::string> arguments{std::string(program)};
    arguments.insert(arguments.end(), std::begin(kQuietSwitches), std::end(kQuietSwitches));
    arguments.push_back("--user-data-dir=" + options.profileFolder);
    // An embedded browser runs headless whatever options.headless says. The window switches below
    // are left out for embedded alone: headless without embedded and a windowSize of "1280,800"
    // still gives --window-size=1280,800.
    if (options.headless || options.embedded) {
        arguments.emplace_back("--headless");
        arguments.emplace_back("--disable-gpu");
        arguments.emplace_back("--mute-audio");
    }
    if (!options.embedded) {
        if (!options.windowSize.empty()) {
            arguments.push_back("--window-size=" + options.windowSize);
        }
        if (!options.windowPosition.empty()) {
            arguments.push_back("--window-position=" + options.windowPosition);
        }
    }
    if (environment.runningAsRoot) {
        // Chromium refuses to start its sandbox as root.
        arguments.emplace_back("--no-sandbox");
    }
    // The caller's switches come after the kit's own, so a repeated switch with a new value takes
    // the place of the earlier one in Chromium.
    arguments.insert(arguments.end(), options.extraSwitches.begin(), options.extraSwitches.end());
    arguments.emplace_back("about:blank");
    return arguments;
}

std::string CheckLaunchable(std::string_view program, const BrowserStartOptions& options,
                            const LaunchEnvironment& environment) {
    // The checks stop at the first reason found, so a missing program is reported before a missing
    // profile folder or display.
    const std::string path(program);
    if (!platform::IsRunnableFile(path)) {
        return "Chromium was not found or cannot be run: \"" + path +
               "\". Install it (Debian package chromium) or choose the browser's path.";
    }
    if (options.profileFolder.empty()) {
        return "No profile folder was given for the browser.";
    }
    // A display matters only when a window will be shown; headless and embedded starts pass
    // without one.
    if (!options.headless && !options.embedded && !environment.hasDisplay) {
        return "There is no display to show a browser window on (DISPLAY and WAYLAND_DISPLAY "
               "are not set). Start the browser without a window instead.";
    }
    return {};
}

bool LaunchChromium(const std::string& program, const BrowserStartOptions& options,
                    LaunchedBrowser& launched, std::string& error) {
    const auto environment = LaunchEnvironment::OfThisProcess();
    error = CheckLaunchable(program, options, environment);
    if (!error.empty()) {
        return false;
    }
    std::error_code ec;
    // A folder that already exists is no error here. This must come before the spawn, because the
    // browser's output file lies in this folder.
    std::filesystem::create_directories(options.profileFolder, ec);
    if (ec) {
        error = "Cannot create the browser's profile folder \"" + options.profileFolder +
                "\": " + ec.message();
        return false;
    }

    platform::PipePair commands;  // the kit writes, the browser reads on its fd 3
    platform::PipePair replies;   // the browser writes on its fd 4, the kit reads
    // The second pipe is not tried when the first fails, so errno still belongs to the call that
    // failed.
    if (!platform::MakePipe(commands) || !platform::MakePipe(replies)) {
        error = std::string("Cannot create the browser's pipes: ") + std::strerror(errno);
        return false;
    }

    platform::SpawnOptions spawn;
    spawn.program = program;
    std::vector<std::string> arguments = ChromiumArguments(program, options, environment);
    // The program travels separately in spawn.program, so argv[0] is skipped: {program,
    // "--remote-debugging-pipe", ..., "about:blank"} is passed on from the second element.
    spawn.arguments.assign(std::make_move_iterator(arguments.begin() + 1),
                           std::make_move_iterator(arguments.end()));
    // --remote-debugging-pipe makes Chromium read commands on descriptor 3 and write answers on 4,
    // so these numbers cannot be changed.
    spawn.descriptors = {{commands.read.Get(), 3}, {replies.write.Get(), 4}};
    // The browser's own output never reaches the program's terminal or pipes; it is kept
    // to explain a failed start.
    const std::string outputFile =
        (std::filesystem::path(options.profileFolder) / "corvane-browser-output.log").string();
    spawn.output = platform::ChildStream::kFile;
    spawn.errors = platform::ChildStream::kFile;
    spawn.outputFile = outputFile;
    // The browser leads its own process group, so its helpers can be signalled together with it
    // and apart from this program.
    spawn.ownProcessGroup = true;

    platform::SpawnResult started = platform::ChildProcess::Spawn(std::move(spawn));
    if (!started.Ok()) {
        error = "cannot start " + program + ": " + started.failure;
        return false;
    }
    // Up to here launched is untouched, so a failed start leaves the caller's object as it was.
    launched.process = std::move(started.process);
    // The browser's ends close here with the locals; the kit keeps only its own ends,
    // so the pipe reports the end of the browser as soon as it ends.
    launched.toBrowser = std::move(commands.write);
    launched.fromBrowser = std::move(replies.read);
    launched.outputFile = outputFile;
    return true;
}

std::string OutputTail(const std::string& outputFile, std::size_t maxBytes) {
    std::ifstream in(outputFile, std::ios::binary);
    // A file that cannot be opened gives an empty text, not an error.
    if (!in) {
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > maxBytes) {
        // The cut usually lands inside a line, so the rest of that line goes too. With 1000 bytes
        // and a limit of 600, the first 400 are dropped, then everything through the next newline.
        // Without a newline the cut text stays as it is.
        text.erase(0, text.size() - maxBytes);
        const auto lineStart = text.find('\n');
        if (lineStart != std::string::npos) {
            text.erase(0, lineStart + 1);
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace corvane::browser::detail
