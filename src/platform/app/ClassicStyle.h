#pragma once
class QWidget;

// Draws the widget in Qt's classic style, the one style that puts a group box's caption into
// the top edge of its frame; the rest of the window keeps the desktop's style.
void useClassicStyle(QWidget *widget);
