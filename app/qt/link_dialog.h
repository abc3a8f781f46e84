#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "collect/link_adder.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace corvane::app::qt {

// "添加链接": addresses, one a line, and what became of each. 添加 hands the lines to
// `submit`, which reads titles away from the window's thread and answers on any thread;
// the answer is shown in the result list once it is back on the window's thread.
class LinkDialog final : public QDialog {
    Q_OBJECT

public:
    using Done = std::function<void(std::vector<collect::AddedLink>)>;
    using Submit = std::function<bool(std::string lines, Done done)>;

    explicit LinkDialog(Submit submit, QWidget* parent = nullptr);

    // Puts `lines` into the text box, after what it holds.
    void AppendLines(const QString& lines);
    // What 添加 does.
    void AddLines();

    QPlainTextEdit* LinesBox() const { return lines_; }
    QPushButton* AddButton() const { return add_; }
    QListWidget* Results() const { return results_; }

private:
    void ShowResults(const std::vector<collect::AddedLink>& added);

    Submit submit_;
    QPlainTextEdit* lines_;
    QPushButton* add_;
    QListWidget* results_;
};

}  // namespace corvane::app::qt
