#pragma once
// Automatic accelerators: every caption of one menu level without an accelerator gets an "&"
// before its first letter A to Z or digit that no other item of the level has taken.
#include <QStringList>

class QMenu;
class QMenuBar;

// Captions of one level in menu order ("-" is a separator); returns the captions to show.
QStringList withAutomaticAccelerators(const QStringList &captions);

// Applies the rule to the menu bar now and to each submenu every time it opens.
void installAutomaticAccelerators(QMenuBar *menuBar);
