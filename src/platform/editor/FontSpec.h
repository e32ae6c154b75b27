#pragma once
// A font as the program describes it: height in pixels at 96 pixels per inch, negative for the
// character height without internal leading, positive for the full character cell.
#include <QColor>
#include <QFont>
#include <QString>

struct FontSpec {
    QString name = QStringLiteral("Arial");
    int height = -11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
    int charset = 1; // DEFAULT_CHARSET
    int pitch = 0;   // default pitch

    bool operator==(const FontSpec &) const = default;

    // The Qt font that shows this spec on screen (colour apart, which goes to the palette).
    QFont toQFont() const;
    // The size in whole points at 96 pixels per inch, as the screen shows it.
    int pointSize() const;
};
