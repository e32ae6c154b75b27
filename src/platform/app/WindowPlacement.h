#pragma once
// Where the program's windows come up. A window is placed by its outer size, frame included. A
// window manager frames a window only after it is shown, and on a busy desktop seconds later: a
// window is placed when it is shown and again whenever its frame becomes known or changes, for
// as long as it is shown.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// The top-left corner of a window of the given outer size on an area: centred across, and down
// by 1 / verticalShare of the height left over (2 centres it). Integer division truncates
// towards zero, so a window larger than the area stands out on both sides alike.
QPoint centredPosition(const QRect &area, const QSize &outerSize, int verticalShare);

// The frame around the window: on X11 as the window manager states it on the window (Qt reads it
// only after the window's next configuration, which a late frame may never bring), elsewhere as
// Qt knows it. Nothing before the window is framed.
QMargins frameMargins(QWidget *window);

// The window's size with its frame. Before the window manager has framed it, the frame of
// `reference` (when given) stands in for its own, as the window manager decorates both alike.
QSize outerSize(QWidget *window, const QWidget *reference = nullptr);

// Moves the window so that its frame's top-left corner is at `position`; before it is framed,
// so that its frame will be there when it has the frame of `reference`.
void moveFrameTo(QWidget *window, QPoint position, const QWidget *reference = nullptr);

// Runs `place` for the window when it is next shown, and again in that showing whenever the
// frame it is shown with becomes known or changes. A move by the user leaves the frame alone
// and stays.
void placeWhenShown(QWidget *window, std::function<void(QWidget *)> place);

// The main window's rule: an outer size of `outer`, centred on the primary screen and kept on it.
void placeMainWindow(QWidget *window, const QSize &outer);
