#include "app/qt/embedded_browser_view.h"

#include <QCoreApplication>
#include <QImage>

#include "app/qt/browser_frame.h"

namespace corvane::app::qt {

EmbeddedBrowserView::EmbeddedBrowserView(BrowserFrame& frame, session::BrowserSession& session)
    : frame_(&frame), session_(session) {
    session_.SetFrameHandler(
        [this](const browser::ScreencastFrame& picture) { OnPicture(picture); });

    connect(&frame, &BrowserFrame::mouseInput, this,
            [this](QEvent::Type type, QPointF point, Qt::MouseButton button,
                   Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
                if (type == QEvent::MouseButtonDblClick) {
                    clickCount_ = 2;
                } else if (type == QEvent::MouseButtonPress) {
                    clickCount_ = 1;
                }
                if (auto input = MouseInputFor(type, ToPage(point), button, buttons, modifiers,
                                               clickCount_)) {
                    session_.SendMouse(*input);
                }
            });
    connect(&frame, &BrowserFrame::wheelInput, this,
            [this](QPointF point, QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
                session_.SendMouse(WheelInputFor(ToPage(point), angleDelta, modifiers));
            });
    connect(&frame, &BrowserFrame::keyInput, this,
            [this](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, QString text,
                   bool /*autoRepeat*/) {
                if (auto input = KeyInputFor(type, key, modifiers, text)) {
                    session_.SendKey(*input);
                }
            });
    // The page is laid out for the frame's size, so its pictures fill the frame.
    connect(&frame, &BrowserFrame::viewSizeChanged, this,
            [this](QSize size) { session_.SetViewSize(size.width(), size.height()); });
    session_.SetViewSize(frame.width(), frame.height());
}

EmbeddedBrowserView::~EmbeddedBrowserView() {
    // Once this returns the kit calls OnPicture no more.
    session_.SetFrameHandler(nullptr);
}

void EmbeddedBrowserView::OnPicture(const browser::ScreencastFrame& frame) {
    // Decoded here, off the GUI thread; only the finished picture hops over.
    QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(frame.jpeg.data()),
                                      static_cast<int>(frame.jpeg.size()), "JPEG");
    if (picture.isNull()) {
        return;
    }
    {
        std::lock_guard lock(geometryMutex_);
        geometry_.picture = QSizeF(picture.size());
        geometry_.viewport = QSizeF(frame.deviceWidth, frame.deviceHeight);
    }
    // Widgets belong to the GUI thread: the picture is shown there, later, through the
    // application object, which outlives every window. A frame gone by then drops it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target = frame_, picture = std::move(picture)] {
            if (target) {
                target->ShowFrame(picture);
            }
        },
        Qt::QueuedConnection);
}

QPointF EmbeddedBrowserView::ToPage(QPointF picturePoint) const {
    std::lock_guard lock(geometryMutex_);
    return FrameToPage(picturePoint, geometry_);
}

}  // namespace corvane::app::qt
