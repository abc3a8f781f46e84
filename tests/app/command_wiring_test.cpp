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
const std::set<std::string_view> kWithoutCommand = {};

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
            const bool expected = kWithoutCommand.count(spec.name) == 0;
            EXPECT_EQ(context.Form().HasCommand(*form::ControlName::Find(spec.name)), expected)
                << spec.name
                << (expected ? " has no command" : " has a command: take it off the list");
        }
        if (spec.kind != form::ControlKind::kPopupMenu) {
            continue;
        }
        for (std::string_view item : spec.items) {
            listed.insert(item);
            const bool expected = kWithoutCommand.count(item) == 0;
            EXPECT_EQ(context.Form().HasCommand(*form::CommandName::FindMenuItem(spec.name, item)),
                      expected)
                << spec.name << " / " << item
                << (expected ? " has no command" : " has a command: take it off the list");
        }
    }
    for (std::string_view name : kWithoutCommand) {
        EXPECT_EQ(listed.count(name), 1u) << name << " is no button or menu item";
    }
}

}  // namespace
}  // namespace corvane::app
