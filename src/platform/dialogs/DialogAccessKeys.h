#pragma once
// Qt's own dialogs give some letters to two controls in their German translation ("&Größe" and
// "Durch&gestrichen" in the font dialog, "&Eigenschaften" and "&Einstellungen >>" in the print
// dialog), and Alt with such a letter then only moves the focus between them. Here each letter
// goes to one control: the controls shown keep their letters before hidden ones, and among them
// the one the dialog made first; another gets the first letter of its caption that no control
// has.
class QWidget;

// Keeps the letters apart whenever the dialog is shown and after every click in it, since a
// click may change a caption ("&Einstellungen >>" becomes "&Einstellungen <<").
void keepAccessKeysApart(QWidget *dialog);

// Keeps them apart now, for a dialog whose controls changed while it is shown.
void separateAccessKeys(QWidget *dialog);
