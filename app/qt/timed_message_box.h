#pragma once

#include <chrono>

#include <QString>

namespace corvane::app::qt {

// A message box with an OK button that closes by itself after `closeAfter` unless the user
// dismissed it first; returns when it is gone. Owned by no window: it is shown before the
// main window exists.
void ShowTimedMessage(const QString& title, const QString& text,
                      std::chrono::milliseconds closeAfter);

}  // namespace corvane::app::qt
