#pragma once
// The main window's content image: its content area below the menu bar, drawn from the widgets
// themselves, so windows covering it on screen do not appear.
#include <QImage>

class QMainWindow;

QImage windowContentImage(QMainWindow &window);
