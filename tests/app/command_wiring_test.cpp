#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/application.h"
#include "form/control_name.h"
#include "tests/support/recording_ui_services.h"
#include "tests/support/temp_dir.h"

namespace corvane::app {
namespace {

// Buttons and menu items that do nothing after start-up, each for a stated reason;
// anything not on the list must have a command, so a handler registered under the wrong
// name, or never registered, shows here.
const std::set<std::string_view> kWithoutCommand = {
    // Left without action on purpose.
    "按钮13",  // 采集作者详细信息
};

TEST(CommandWiring, EveryButtonAndMenuItemHasACommandAfterStartUp) {
    test_support::TempDir runFolder;
    form::RecordingUiServices ui;
    form::AppContext context(runFolder.Path(), form::AppConfig{}, ui);
    Application application(context, [] {});
    application.RunCreationSteps();

    std::set<std::string_view> listed;
    for (const form::ControlSpec& spec : form::MainWindowControls()) {
        if (spec.kind == form::ControlKind::kButton) {
            listed.insert(spec.name);
        }
        if (spec.kind == form::ControlKind::kPopupMenu) {
            listed.insert(spec.items.begin(), spec.items.end());
        }
    }
    for (std::string_view name : listed) {
        const bool expected = kWithoutCommand.count(name) == 0;
        EXPECT_EQ(context.Form().HasCommand(*form::CommandName::Find(name)), expected)
            << name << (expected ? " has no command" : " has a command: take it off the list");
    }
    for (std::string_view name : kWithoutCommand) {
        EXPECT_EQ(listed.count(name), 1u) << name << " is no button or menu item";
    }
}

}  // namespace
}  // namespace corvane::app
