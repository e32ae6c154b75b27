#pragma once
// The menu bar holds the keyboard focus only while the user moves through it. Qt can leave the
// focus there when its keyboard mode ends: after Alt was tapped and then Alt with a menu's
// letter chose an item, the focus it gives back is the menu bar's own, and once the menu or the
// item's dialog has closed the window hands it to the menu bar again. A letter typed then
// opened a menu instead of going into the editor.
class QMenuBar;
class QWidget;

// From now on the focus that comes to the menu bar outside its keyboard mode goes on to home.
void keepFocusOffIdleMenuBar(QMenuBar *menuBar, QWidget *home);
