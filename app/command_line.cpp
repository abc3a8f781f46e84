/*
 * Turns the program's arguments into a CommandLine and answers on the terminal those that need no
 * more than text. ParseCommandLine reads from left to right: it returns at the first switch that
 * settles the action or is wrong, but collects --no-window and --run and judges them together
 * after the loop. The caller then dispatches on the action. AnswerOnTerminal takes version,
 * status, help and error, the last two sharing HelpText.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/run_status.h"
#include "form/run_folder.h"
#include "tasks/downloader_location.h"
#include "util/program_paths.h"

namespace corvane::app {

namespace {

// Qt's documented application switches: those of the first list take the next argument as
// their value.
constexpr std::array<std::string_view, 14> kQtSwitchesWithValue = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-name",          "-title"};
// These take no value, so the parser steps over one argument only. The array size must equal the
// number of entries: a spare slot would be an empty view, and an empty argument would then pass as
// a Qt switch.
constexpr std::array<std::string_view, 5> kQtFlags = {"-reverse", "-widgetcount", "-nograb",
                                                      "-dograb", "-sync"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

CommandLine WithAction(CommandLine::Action action) {
    CommandLine commandLine;
    commandLine.action = action;
    return commandLine;
}

CommandLine Error(std::string message) {
    CommandLine error = WithAction(CommandLine::Action::kError);
    error.error = std::move(message);
    return error;
}

}  // namespace

// Order counts: "--help --bogus" gives the help, because --help returns at once, while "--bogus
// --help" gives the error. A repeated --run replaces the earlier list.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    bool noWindow = false;
    std::optional<std::string_view> jobList;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--no-window") {
            noWindow = true;
            continue;
        }
        if (argument == "--run" || argument.starts_with("--run=")) {
            if (argument == "--run") {
                if (i + 1 == arguments.size()) {
                    return Error("option '--run' needs a list of jobs");
                }
                jobList = arguments[++i];
            } else {
                jobList = argument.substr(std::string_view("--run=").size());
            }
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            return WithAction(CommandLine::Action::kHelp);
        }
        if (argument == "--version" || argument == "-v") {
            return WithAction(CommandLine::Action::kVersion);
        }
        if (argument == "--check-site") {
            CommandLine checkSite = WithAction(CommandLine::Action::kCheckSite);
            // The author id is optional: a switch after it is no id, and is read as a
            // switch, so that a mistyped one is still said to be unknown.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
                checkSite.authorId = std::string(arguments[++i]);
            }
            // The remaining arguments are parsed as a command line of their own, and only an error
            // is taken from the result. With "--check-site 123 --bogus", i has moved on to the id,
            // so the rest is "--bogus" and its error wins. With nothing left the list is empty,
            // which parses as kRun and lets the site check go ahead.
            const CommandLine rest = ParseCommandLine(std::vector<std::string_view>(
                arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end()));
            if (rest.action == CommandLine::Action::kError) {
                return rest;
            }
            return checkSite;
        }
        if (argument == "--status") {
            // As with --check-site, a mistyped switch after it is still said to be unknown.
            const CommandLine rest = ParseCommandLine(std::vector<std::string_view>(
                arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end()));
            if (rest.action == CommandLine::Action::kError) {
                return rest;
            }
            return WithAction(CommandLine::Action::kStatus);
        }
        // Qt reads "--style" as "-style", and "-style=fusion" as a switch with its value.
        std::string_view qtSwitch = argument;
        // Only the copy loses a dash; argument keeps the user's spelling for the error messages.
        if (qtSwitch.starts_with("--")) {
            qtSwitch.remove_prefix(1);
        }
        const std::size_t equals = qtSwitch.find('=');
        // For "-style=fusion" the '=' is at 6, so "-style" is looked up and no further argument is
        // consumed. A flag given a value, such as "-sync=1", is not matched here and ends as an
        // unknown option.
        if (equals != std::string_view::npos &&
            Contains(kQtSwitchesWithValue, qtSwitch.substr(0, equals))) {
            continue;
        }
        if (Contains(kQtSwitchesWithValue, qtSwitch)) {
            if (i + 1 == arguments.size()) {
                return Error("option '" + std::string(argument) + "' needs a value");
            }
            // Steps over the value, which would otherwise be read as an argument of its own:
            // "fusion" after "-style" would be reported as unexpected.
            ++i;
            continue;
        }
        if (Contains(kQtFlags, qtSwitch)) {
            continue;
        }
        if (argument.starts_with("-")) {
            return Error("unknown option '" + std::string(argument) + "'");
        }
        return Error("unexpected argument '" + std::string(argument) + "'");
    }
    // True when exactly one of the two was given, and noWindow then tells which half is missing.
    // Both together lead on to the service, neither to the window.
    if (noWindow != jobList.has_value()) {
        return Error(noWindow ? "option '--no-window' needs '--run JOBS'"
                              : "option '--run' works only with '--no-window'");
    }
    if (noWindow) {
        // jobList holds a value here, since the check above lets noWindow pass only together with
        // it.
        ParsedJobs parsed = ParseServiceJobs(*jobList);
        if (!parsed.error.empty()) {
            return Error(std::move(parsed.error));
        }
        CommandLine service = WithAction(CommandLine::Action::kService);
        service.jobs = std::move(parsed.jobs);
        return service;
    }
    // A default CommandLine means kRun: there were no arguments, or nothing but Qt's switches.
    return {};
}

// The option list is kept by hand, so a switch added to ParseCommandLine has to be added here too.
std::string HelpText(const std::filesystem::path& runFolder,
                     const std::filesystem::path& downloader) {
    return "Usage: corvane [OPTION]...\n"
           "Finds videos on the Xigua Video site and downloads them into a folder.\n"
           "\n"
           "  -h, --help                  show this help and exit\n"
           "  -v, --version               show the version and exit\n"
           "      --check-site [AUTHOR_ID]\n"
           "                              without a window, try each way the program reads\n"
           "                              the site once on the configured hosts (an author's\n"
           "                              page, a search page, a video page, the article API,\n"
           "                              the app's feed), print what each found, and exit\n"
           "                              0 when all found, else 1; AUTHOR_ID defaults to\n"
           "                              the first of the saved author list\n"
           "      --status                say whether a Corvane runs on the program folder\n"
           "                              (and its process id), how many tasks wait, are\n"
           "                              downloading, are done and have failed, and the\n"
           "                              last lines of its log; starts nothing, writes\n"
           "                              nothing\n"
           "      --no-window --run JOBS  without a window or display, start the JOBS (a\n"
           "                              comma-separated list of monitor, keywords,\n"
           "                              channel, feed and download: what the start buttons\n"
           "                              of the window start) with the saved settings, log\n"
           "                              to standard output, and run until SIGTERM or\n"
           "                              SIGINT; SIGHUP reads the settings again\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
           "\n"
           "Program folder: " +
           runFolder.string() +
           "\n"
           "Downloader:     " +
           downloader.string() + "\n";
}

// Expects kVersion, kStatus, kHelp or kError. Whatever is none of the first three falls through to
// the error branch, so kRun, kCheckSite and kService have to be handled by the caller, as main
// does.
int AnswerOnTerminal(const CommandLine& commandLine, std::string_view version) {
    if (commandLine.action == CommandLine::Action::kVersion) {
        // The precision bounds the output, as a string_view need not end in a null character.
        std::printf("Corvane %.*s\n", static_cast<int>(version.size()), version.data());
        return EXIT_SUCCESS;
    }
    const std::filesystem::path executableFolder = util::ExecutableFolder();
    if (commandLine.action == CommandLine::Action::kStatus) {
        return RunStatus(executableFolder);
    }
    const std::filesystem::path runFolder = form::ResolveRunFolder(executableFolder);
    const std::string help =
        HelpText(runFolder, tasks::DownloaderPath(runFolder, executableFolder));
    if (commandLine.action == CommandLine::Action::kHelp) {
        std::fputs(help.c_str(), stdout);
        return EXIT_SUCCESS;
    }
    std::fprintf(stderr, "corvane: %s\n", commandLine.error.c_str());
    std::fputs(help.c_str(), stderr);
    return 2;
}

}  // namespace corvane::app
