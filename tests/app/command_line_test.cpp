#include "app/command_line.h"

#include <gtest/gtest.h>

namespace corvane::app {
namespace {

using Action = CommandLine::Action;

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
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        std::string joined;
        for (std::string_view argument : c.arguments) {
            joined += std::string(argument) + " ";
        }
        EXPECT_EQ(parsed.action, c.action) << joined;
        EXPECT_EQ(parsed.error, c.error) << joined;
        EXPECT_EQ(parsed.authorId, c.authorId) << joined;
    }
}

}  // namespace
}  // namespace corvane::app
