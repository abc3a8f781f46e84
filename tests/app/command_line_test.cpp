/*
 * Checks ParseCommandLine against two tables of argument lists, one for plain switches and Qt
 * options, one for running jobs without a window. Each row gives the arguments and the expected
 * result, and a loop parses the row and compares field by field. Rows have no names, so the
 * arguments joined by spaces serve as the failure message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

using Action = CommandLine::Action;

// A Qt option's value comes from the next argument or after "=". So "-platform offscreen" uses up
// two arguments, while in "-style=fusion --bogus" the second one is still examined and refused.
// Switches must match whole: "--versions" is an error, not a longer "--version".
TEST(CommandLine, SwitchesAndQtOptions) {
    struct Case {
        std::vector<std::string_view> arguments;
        Action action;
        std::string error;
        std::string authorId = {};
    };
    const Case cases[] = {
        {{}, Action::kRun, ""},
        {{"--version"}, Action::kVersion, ""},
        {{"-v"}, Action::kVersion, ""},
        {{"--help"}, Action::kHelp, ""},
        {{"-h"}, Action::kHelp, ""},
        // Qt's own switches are Qt's, in each way Qt accepts them; their values are no
        // arguments of ours.
        {{"-platform", "offscreen"}, Action::kRun, ""},
        {{"--style", "fusion", "-reverse"}, Action::kRun, ""},
        {{"-style=fusion"}, Action::kRun, ""},
        // A value that looks like a switch is still the value.
        {{"-name", "--help"}, Action::kRun, ""},
        {{"-platform"}, Action::kError, "option '-platform' needs a value"},
        {{"--verbose"}, Action::kError, "unknown option '--verbose'"},
        {{"--versions"}, Action::kError, "unknown option '--versions'"},
        {{"-style=fusion", "--bogus"}, Action::kError, "unknown option '--bogus'"},
        {{"file.txt"}, Action::kError, "unexpected argument 'file.txt'"},
        // The first request decides: an error after --help does not hide the help.
        {{"--help", "--bogus"}, Action::kHelp, ""},
        // The author id is optional; what begins with "-" is never taken for one.
        {{"--check-site"}, Action::kCheckSite, ""},
        {{"--check-site", "123"}, Action::kCheckSite, "", "123"},
        {{"--check-site", "https://www.ixigua.com/home/123/"},
         Action::kCheckSite,
         "",
         "https://www.ixigua.com/home/123/"},
        {{"-platform", "offscreen", "--check-site", "123", "-reverse"},
         Action::kCheckSite,
         "",
         "123"},
        {{"--check-site", "--bogus"}, Action::kError, "unknown option '--bogus'"},
        {{"--check-site", "123", "456"}, Action::kError, "unexpected argument '456'"},
        {{"--check-site", "-platform"}, Action::kError, "option '-platform' needs a value"},
        {{"--status"}, Action::kStatus, ""},
        {{"-platform", "offscreen", "--status"}, Action::kStatus, ""},
        {{"--status", "--bogus"}, Action::kError, "unknown option '--bogus'"},
        {{"--status", "folder"}, Action::kError, "unexpected argument 'folder'"},
    };
    // EXPECT checks let the loop go on after a mismatch, so one run reports every failing row.
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        std::string joined;
        for (std::string_view argument : c.arguments) {
            joined += std::string(argument) + " ";
        }
        EXPECT_EQ(parsed.action, c.action) << joined;
        EXPECT_EQ(parsed.error, c.error) << joined;
        // Rows that leave authorId out expect it empty, errors included: "--check-site 123 456"
        // must not hand back the 123 it read before failing.
        EXPECT_EQ(parsed.authorId, c.authorId) << joined;
    }
}

// The two options need each other, in either order. In "download, feed,monitor,feed" the blank
// before feed is dropped and the second feed ignored, which leaves monitor, feed, download. An
// empty entry, as in "monitor,,download", is refused rather than skipped.
TEST(CommandLine, RunWithoutAWindowNamesKnownJobsAndStartsThemInTheirOrder) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::vector<ServiceJob> jobs;  // empty: an error
        std::string error = {};
    };
    using enum ServiceJob;
    const Case cases[] = {
        {{"--no-window", "--run", "monitor,download"}, {kMonitor, kDownload}},
        // Named in any order, each once: started in the order collectors before downloads.
        {{"--run=download, feed,monitor,feed", "--no-window"}, {kMonitor, kFeed, kDownload}},
        {{"--no-window", "--run", "keywords,channel"}, {kKeywords, kChannel}},
        {{"--no-window", "--run", "monitor,fetch"},
         {},
         "unknown job 'fetch' (jobs: monitor, keywords, channel, feed, download)"},
        {{"--no-window", "--run", "monitor,,download"},
         {},
         "an empty job in 'monitor,,download' (jobs: monitor, keywords, channel, feed, "
         "download)"},
        {{"--no-window", "--run", ""},
         {},
         "an empty job in '' (jobs: monitor, keywords, channel, feed, download)"},
        {{"--no-window"}, {}, "option '--no-window' needs '--run JOBS'"},
        {{"--run", "monitor"}, {}, "option '--run' works only with '--no-window'"},
        {{"--no-window", "--run"}, {}, "option '--run' needs a list of jobs"},
        {{"--no-window", "--run", "monitor", "--bogus"}, {}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        std::string joined;
        for (std::string_view argument : c.arguments) {
            joined += std::string(argument) + " ";
        }
        // The expected action follows from the job list, so the table needs no column for it: a
        // row with jobs must give kService, one without must give kError.
        EXPECT_EQ(parsed.action, c.jobs.empty() ? Action::kError : Action::kService) << joined;
        // An error must leave no jobs behind: "monitor,fetch" expects an empty list although
        // monitor is a known job.
        EXPECT_EQ(parsed.jobs, c.jobs) << joined;
        EXPECT_EQ(parsed.error, c.error) << joined;
    }
}

}  // namespace
}  // namespace corvane::app
