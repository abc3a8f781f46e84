#pragma once

class QMainWindow;

namespace corvane::app::qt {

class ControlWidgets;

// Places every control on its page and in its group box, and names the controls that
// have no caption of their own after what a person reads beside them. Positions are the
// window's own; only pages, group boxes and order follow the inventory.
void LayOutMainWindow(QMainWindow& window, const ControlWidgets& controls);

}  // namespace corvane::app::qt
