#pragma once

#include <cstdint>
#include <optional>

#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "browser/view_types.h"

// Turns the input 外形框1 reports (Qt's terms, in the frame picture's pixels) into the
// kit's input events for the page shown (the browser's terms, in CSS pixels).
namespace corvane::app::qt {

// What one screencast picture stands for: its size in pixels and the page viewport it
// shows, in CSS pixels.
struct FrameGeometry {
    QSizeF picture;
    QSizeF viewport;
};

// A point of the picture as a point of the page. Without a picture the point is taken as
// it is.
QPointF FrameToPage(QPointF picturePoint, const FrameGeometry& geometry);

std::int32_t KitModifiers(Qt::KeyboardModifiers modifiers);

// A press, double click, release or move of the frame; nullopt for other event types.
// `clickCount` is the count of the click in progress (1, or 2 after a double click).
std::optional<browser::MouseInput> MouseInputFor(QEvent::Type type, QPointF pagePoint,
                                                 Qt::MouseButton button, Qt::MouseButtons buttons,
                                                 Qt::KeyboardModifiers modifiers, int clickCount);

// A wheel turn; one notch (120 in Qt's units) scrolls 100 CSS pixels, forward scrolls up.
browser::MouseInput WheelInputFor(QPointF pagePoint, QPoint angleDelta,
                                  Qt::KeyboardModifiers modifiers);

// A key press or release; nullopt for keys the page has no name for.
std::optional<browser::KeyInput> KeyInputFor(QEvent::Type type, int key,
                                             Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace corvane::app::qt
