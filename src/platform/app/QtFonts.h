#pragma once
// The program's font descriptions on screen: Qt fonts and colours at 96 pixels per inch.
#include "document/FontDescription.h"

#include <QColor>
#include <QFont>

// The Qt font that shows the description on screen (colour apart, which goes to the palette).
QFont toQFont(const FontDescription &font);
// The size in whole points at 96 pixels per inch, as the screen shows it.
int screenPointSize(const FontDescription &font);

QColor toQColor(RgbColour colour);
RgbColour toRgbColour(const QColor &colour);
