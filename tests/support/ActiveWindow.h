#pragma once
// Makes a window the one Qt sends the keys to at once, as a window manager's activation would
// (the offscreen platform has none). Qt 6.5 deprecates the call for programs, which ask the
// window system instead; a test wants the state itself, on every Qt it runs on.
#include <QApplication>
#include <QWidget>

inline void makeActiveWindow(QWidget *window)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}
