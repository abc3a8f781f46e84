#pragma once

#include <filesystem>

#include <QDialog>
#include <QString>
#include <QStringList>

// The four steps of a first hour with Corvane, shown once in a small dialog the first time
// the window opens on a run folder. The README's quick start gives the same steps.
namespace corvane::app::qt {

inline constexpr const char* kFirstStartGuideName = "FirstStartGuide";

// Each step as one line: the button, the page it is on and what to type.
QStringList FirstStartSteps();

// Shows the steps beside `window` unless `<runFolder>/data/view.ini` says they were shown
// before, and remembers that they were. The dialog is not modal, so nothing waits on it,
// and it is owned by `window` and deleted when closed. Returns it, or nullptr when it was
// shown before.
QDialog* ShowFirstStartGuideOnce(QWidget* window, const std::filesystem::path& runFolder);

}  // namespace corvane::app::qt
