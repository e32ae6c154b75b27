#pragma once
// The font dialog: Qt's font dialog with a colour box of ours, owning one font for the whole run.
#include "platform/app/QtFonts.h"

#include <QFontDatabase>

class QWidget;

class FontDialog {
public:
    FontDialog();

    // Preset of every showing; a confirmation changes it, a cancel leaves it.
    FontDescription Font;

    // Shows the dialog modally; true when the user confirmed.
    bool Execute(QWidget *parent);
};

// The font a confirmation leaves: face, height and style as chosen; the character set only when
// the user picked a script or chose a face other than the one shown at the start (ignoring case);
// the colour only when the user picked one. The pitch stays.
FontDescription takeConfirmedFont(const FontDescription &before, const QString &openedFace,
                                  const FontDescription &chosen, bool scriptPicked,
                                  bool colourPicked);

// The classic character set numbers of Qt's writing systems, and back.
int charsetOfWritingSystem(QFontDatabase::WritingSystem system);
QFontDatabase::WritingSystem writingSystemOfCharset(int charset);

// The colours of the colour box, with their German names.
struct NamedColour {
    QColor colour;
    QString name;
};
const QList<NamedColour> &fontDialogColours();
