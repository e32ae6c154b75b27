#pragma once
// Where the standard dialogs come up: centred across the monitor of the program's active window,
// with the top at one third of the height left over.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Top left corner of a dialog of the given outer size (frame included) on the given monitor area.
QPoint standardDialogPosition(const QRect &monitor, const QSize &dialogOuterSize);

// The dialog's size with its window frame. Before the window manager has framed it, the frame of
// the active window stands in for its own.
QSize dialogOuterSize(QWidget *dialog);

// Moves the dialog so that its frame's top-left corner is at `position`; before the window
// manager has framed it, counting with the frame of the active window.
void moveDialogFrameTo(QWidget *dialog, QPoint position);

// Moves the dialog to that position on the monitor that shows the active window (the primary
// screen when there is none), now and when it is next shown, and once more when the window
// manager has framed it, so that its final size and frame count.
void placeStandardDialog(QWidget *dialog);
