/*
 * Turns a font description into a Qt font sized in pixels, scaling a positive cell height to the
 * em size it implies, and derives whole points from that result.
 */
#include "platform/editor/FontSpec.h"

#include <QFontMetricsF>
#include <cmath>

namespace {

// Pixel em size of a font whose full character cell is cellHeight pixels.
int emFromCellHeight(const QString &family, int cellHeight)
{
    QFont reference(family);
    reference.setPixelSize(1000);
    const QFontMetricsF metrics(reference);
    const qreal cell = metrics.ascent() + metrics.descent();
    if (cell <= 0)
        return cellHeight;
    // With a cell of 1150 at 1000 pixels, a cellHeight of 23 gives 20.
    return std::max(1, static_cast<int>(std::lround(cellHeight * 1000.0 / cell)));
}

} // namespace

QFont FontSpec::toQFont() const
{
    QFont font(name);
    const int em = height < 0 ? -height : emFromCellHeight(name, height == 0 ? 16 : height);
    font.setPixelSize(std::max(1, em));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

int FontSpec::pointSize() const
{
    const int em = toQFont().pixelSize();
    // 11 pixels are 8.25 points, returned as 8.
    return static_cast<int>(std::lround(em * 72.0 / 96.0));
}
