#pragma once

#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace corvane::app::qt {

// 外形框1: the place on the page "浏览器" where the embedded browser shows. It paints the
// latest screencast frame, scaled to fit and centred, and reports the user's mouse, wheel
// and key input with positions in the frame's own pixels, ready to be sent to the page.
class BrowserFrame final : public QWidget {
    Q_OBJECT

public:
    explicit BrowserFrame(QWidget* parent = nullptr);

    // Shows `frame` until the next one; a null image blanks the frame.
    void ShowFrame(const QImage& frame);
    const QImage& CurrentFrame() const { return frame_; }

    // Where a point of the widget falls in the frame's pixels (the widget's own point
    // while no frame is shown).
    QPointF ToFramePoint(QPointF widgetPoint) const;

signals:
    // `type` is QEvent::MouseButtonPress, MouseButtonRelease, MouseButtonDblClick or
    // MouseMove.
    void mouseInput(QEvent::Type type, QPointF framePoint, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void wheelInput(QPointF framePoint, QPoint angleDelta, Qt::KeyboardModifiers modifiers);
    // `type` is QEvent::KeyPress or KeyRelease.
    void keyInput(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, QString text,
                  bool autoRepeat);
    // The widget's size changed; a screencast may match it.
    void viewSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Tab and Shift+Tab belong to the page shown, not to the window's focus chain.
    bool focusNextPrevChild(bool /*next*/) override { return false; }

private:
    QRectF TargetRect() const;
    void ReportMouse(QMouseEvent* event);

    QImage frame_;
};

}  // namespace corvane::app::qt
