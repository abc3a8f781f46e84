#pragma once

#include <mutex>

#include <QObject>
#include <QPointer>

#include "app/qt/browser_input_mapping.h"
#include "session/browser_session.h"

namespace corvane::app::qt {

class BrowserFrame;

// The embedded browser in 外形框1: while the session runs the browser embedded, the active
// page's pictures show in the frame, and the user's mouse, wheel and key input in the
// frame goes to that page, so a person can log in or solve a check inside the main window.
// Create and destroy it on the GUI thread, and destroy it before the frame and the
// session: once it is gone no picture reaches the frame.
class EmbeddedBrowserView final : public QObject {
    Q_OBJECT

public:
    EmbeddedBrowserView(BrowserFrame& frame, session::BrowserSession& session);
    ~EmbeddedBrowserView() override;
    EmbeddedBrowserView(const EmbeddedBrowserView&) = delete;
    EmbeddedBrowserView& operator=(const EmbeddedBrowserView&) = delete;

private:
    void OnPicture(const browser::ScreencastFrame& frame);  // on a thread of the kit
    QPointF ToPage(QPointF picturePoint) const;

    QPointer<BrowserFrame> frame_;
    session::BrowserSession& session_;
    mutable std::mutex geometryMutex_;
    FrameGeometry geometry_;  // of the newest picture
    int clickCount_ = 1;      // of the click in progress
};

}  // namespace corvane::app::qt
