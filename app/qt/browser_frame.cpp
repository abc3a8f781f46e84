/*
 * Keeps one image, the last one handed to ShowFrame, and works everything else out from it and the
 * current widget size. Painting and input share the rectangle from TargetRect, so a reported
 * position matches the picture pixel drawn under the pointer. The mouse, wheel and key handlers
 * emit a signal and accept their event, which keeps it from travelling on to the parent widget.
 */
#include "app/qt/browser_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace corvane::app::qt {

BrowserFrame::BrowserFrame(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget itself, including the bars beside the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void BrowserFrame::ShowFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

QRectF BrowserFrame::TargetRect() const {
    if (frame_.isNull()) {
        return QRectF(rect());
    }
    // A 1280x720 frame in an 800x600 widget becomes 800x450 and starts at (0, 75), leaving equal
    // bars above and below.
    QSizeF size = QSizeF(frame_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPointF BrowserFrame::ToFramePoint(QPointF widgetPoint) const {
    if (frame_.isNull()) {
        return widgetPoint;
    }
    const QRectF target = TargetRect();
    if (target.isEmpty()) {
        return {};
    }
    // With that 1280x720 frame in an 800x600 widget, the centre (400, 300) maps to (640, 360). The
    // result is not clamped: a point on the upper bar, such as y = 0, gives -120.
    return {(widgetPoint.x() - target.left()) * frame_.width() / target.width(),
            (widgetPoint.y() - target.top()) * frame_.height() / target.height()};
}

void BrowserFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (!frame_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(TargetRect(), frame_);
    }
}

void BrowserFrame::ReportMouse(QMouseEvent* event) {
    emit mouseInput(event->type(), ToFramePoint(event->position()), event->button(),
                    event->buttons(), event->modifiers());
    event->accept();
}

void BrowserFrame::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    ReportMouse(event);
}

void BrowserFrame::mouseReleaseEvent(QMouseEvent* event) {
    ReportMouse(event);
}

void BrowserFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    ReportMouse(event);
}

void BrowserFrame::mouseMoveEvent(QMouseEvent* event) {
    ReportMouse(event);
}

void BrowserFrame::wheelEvent(QWheelEvent* event) {
    emit wheelInput(ToFramePoint(event->position()), event->angleDelta(), event->modifiers());
    event->accept();
}

void BrowserFrame::keyPressEvent(QKeyEvent* event) {
    emit keyInput(event->type(), event->key(), event->modifiers(), event->text(),
                  event->isAutoRepeat());
    event->accept();
}

void BrowserFrame::keyReleaseEvent(QKeyEvent* event) {
    emit keyInput(event->type(), event->key(), event->modifiers(), event->text(),
                  event->isAutoRepeat());
    event->accept();
}

void BrowserFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit viewSizeChanged(event->size());
}

}  // namespace corvane::app::qt
