/*
 * Turns the program's font descriptions and colours into Qt's and back for colours. Sizes are set
 * in pixels, so a font's height does not depend on the resolution Qt assumes for the screen.
 */
#include "platform/app/QtFonts.h"

#include <QFontMetricsF>
#include <cmath>

namespace {

constexpr int kScreenDotsPerInch = 96;

// Pixel em size of a font whose full character cell is cellHeight pixels.
int emFromCellHeight(const QString &family, int cellHeight)
{
    // Measured at a large size to keep rounding small: if the cell is 1150 pixels here, a cell of
    // 16 gives 16000 / 1150, rounded to 14.
    QFont reference(family);
    reference.setPixelSize(1000);
    const QFontMetricsF metrics(reference);
    const qreal cell = metrics.ascent() + metrics.descent();
    if (cell <= 0)
        return cellHeight;
    return std::max(1, static_cast<int>(std::lround(cellHeight * 1000.0 / cell)));
}

} // namespace

QFont toQFont(const FontDescription &font)
{
    const QString name = QString::fromStdString(font.name);
    QFont result(name);
    // A negative height is the em size itself (-12 gives 12 pixels), a positive one the whole
    // cell; 0 stands for a cell of 16.
    const int em = font.height < 0 ? -font.height
                                   : emFromCellHeight(name, font.height == 0 ? 16 : font.height);
    result.setPixelSize(std::max(1, em));
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setStrikeOut(font.strikeOut);
    return result;
}

int screenPointSize(const FontDescription &font)
{
    return pointsForEmHeight(toQFont(font).pixelSize(), kScreenDotsPerInch);
}

QColor toQColor(RgbColour colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

RgbColour toRgbColour(const QColor &colour)
{
    // The colour may be held in another model, such as HSV; its alpha is dropped.
    const QColor rgb = colour.toRgb();
    return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
            static_cast<std::uint8_t>(rgb.blue())};
}
