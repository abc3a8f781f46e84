// Where the program finds itself and its per-user data, and whether it may write into a
// folder: a refusal is an error code saying why.
#include "platform/program_location.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

// Sets or clears an environment variable while alive.
class ScopedVariable {
public:
    // Saves the present value before changing it. old_ stays without a value if the variable was
    // unset, so the destructor can tell unset from set to an empty text.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // No value removes the variable, while an empty string sets it to an empty text; the
    // UserDataHome cases need both.
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

    // The pointer is kept, not a copy, so the name must outlive the object, as the string literals
    // passed in this suite do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramLocation, TheRunningExecutableIsThisSuite) {
    std::error_code error;
    const std::filesystem::path executable = RunningExecutable(error);
    EXPECT_FALSE(error) << error.message();
    // Tied to the name of the test binary: renaming that binary breaks this check.
    EXPECT_EQ(executable.filename(), "platform_tests");
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(executable));
}

TEST(ProgramLocation, UserDataHomeFollowsTheDesktopsVariables) {
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"/data/home", "/home/u", "/data/home"},
        {"relative/data", "/home/u", "/home/u/.local/share"},  // only an absolute one counts
        {"", "/home/u", "/home/u/.local/share"},
        {std::nullopt, "/home/u", "/home/u/.local/share"},
        {std::nullopt, std::nullopt, "/tmp/.local/share"},
        {std::nullopt, "", "/tmp/.local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)") + " " + c.home.value_or("(unset)"));
        // Both guards need names, since an unnamed temporary would put the variable back at the
        // end of its own statement. They live until the end of the pass, so each case starts from
        // the original environment.
        const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(UserDataHome(), c.expected);
    }
}

TEST(ProgramLocation, AFolderThatCannotTakeFilesSaysWhy) {
    test_support::TempDir dir;
    const auto plain = dir.Path() / "plain";
    std::ofstream(plain) << "x";
    // An error code converts to false when it holds no error, so this line expects the folder to
    // be writable.
    EXPECT_FALSE(CheckFolderWritable(dir.Path()));
    EXPECT_EQ(CheckFolderWritable(plain), std::errc::not_a_directory);
    EXPECT_EQ(CheckFolderWritable(plain / "below"), std::errc::not_a_directory);
    EXPECT_EQ(CheckFolderWritable(dir.Path() / "missing"), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace corvane::platform
