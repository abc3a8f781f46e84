#pragma once

#include <QObject>
#include <QPointer>

#include "collect/link_adder.h"

namespace corvane::app::qt {

class LinkDialog;
class MainWindow;

// The ways addresses come into the window: 添加链接… (the adder's command) opens the dialog, Ctrl+V
// on the download list and a drop of links or text on the window open it with what came and add
// them at once. The additions run on `adder`'s workers.
class LinkIntake final : public QObject {
    Q_OBJECT

public:
    LinkIntake(MainWindow& window, collect::LinkAdder& adder);
    ~LinkIntake() override;
    LinkIntake(const LinkIntake&) = delete;
    LinkIntake& operator=(const LinkIntake&) = delete;

    // Shows the dialog (one for the window, kept between uses) and brings it to the front.
    LinkDialog* OpenDialog();
    // Opens the dialog with `lines` in it and adds them.
    void AddNow(const QString& lines);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& window_;
    collect::LinkAdder& adder_;
    QPointer<LinkDialog> dialog_;
};

}  // namespace corvane::app::qt
