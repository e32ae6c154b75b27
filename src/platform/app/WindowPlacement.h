#pragma once
// Where the program's windows come up. A window is placed by its outer size, frame included;
// a window manager frames a window only after it is shown, so each window is placed when it is
// shown and once more when it is first activated with its frame.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// The top-left corner of a window of the given outer size on an area: centred across, and down
// by 1 / verticalShare of the height left over (2 centres it). Integer division truncates
// towards zero, so a window larger than the area stands out on both sides alike.
QPoint centredPosition(const QRect &area, const QSize &outerSize, int verticalShare);

// The window's size with its frame. Before the window manager has framed it, the frame of
// `reference` (when given) stands in for its own, as the window manager decorates both alike.
QSize outerSize(QWidget *window, const QWidget *reference = nullptr);

// Runs `place` for the window when it is next shown, and once more in that showing when the
// window manager has framed it.
void placeWhenShown(QWidget *window, std::function<void(QWidget *)> place);

// The main window's rule: an outer size of `outer`, centred on the primary screen and kept on it.
void placeMainWindow(QWidget *window, const QSize &outer);
