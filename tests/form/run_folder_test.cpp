#include "form/run_folder.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/program_paths.h"

namespace corvane::form {
namespace {

// A copy in a writable folder of its own keeps its files beside itself; an installed copy
// (bin/ beside libexec/corvane/) never does, even for a user who may write there.
TEST(RunFolder, OwnFolderUnlessInstalled) {
    struct Case {
        const char* executableFolder;
        bool installedLayout;
        bool ownFolder;
    };
    const Case cases[] = {
        {"portable", false, true},
        {"bin", false, true},  // a folder named bin alone is no installation
        {"bin", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executableFolder + std::string(c.installedLayout ? " installed" : ""));
        test_support::TempDir root;
        const auto executableFolder = root.Path() / c.executableFolder;
        std::filesystem::create_directories(executableFolder);
        if (c.installedLayout) {
            std::filesystem::create_directories(root.Path() / "libexec" / "corvane");
        }
        EXPECT_EQ(ResolveRunFolder(executableFolder),
                  c.ownFolder ? executableFolder : util::UserDataFolder());
    }
}

}  // namespace
}  // namespace corvane::form
