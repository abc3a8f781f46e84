#pragma once

#include <string_view>

#include <QString>

namespace corvane::app::qt {

// The text a main button shows: its caption with an Alt key in brackets after it
// ("开始监控(&M)"), as Chinese programs mark the key; other buttons show the caption as
// it is. Only the widget's text changes: the form model's caption and the button's
// accessible name stay what a person reads, and a caption the model changes at run time
// ("停止下载") keeps the button's key. `shown` is the caption with any literal "&" already
// doubled.
QString WithMnemonic(std::string_view control, const QString& shown);

// The Alt key of a button, or a null QChar when it has none.
QChar MnemonicOf(std::string_view control);

}  // namespace corvane::app::qt
