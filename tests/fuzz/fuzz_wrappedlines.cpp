// Displayed lines counted from cached word widths against a fresh layout of the paragraph: any
// Windows-1252 paragraph, at any width, in several fonts, sizes and styles, in every wrap mode.
// Where the counter declines a paragraph, the count the editor uses is still the layout's.
#include "FuzzCheck.h"
#include "document/Cp1252.h"
#include "platform/editor/ParagraphLines.h"
#include "platform/editor/WordWidthCache.h"
#include "platform/editor/WrappedLineCounter.h"
#include "support/FreshLayout.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

const char *const kFamilies[] = {"DejaVu Sans",      "DejaVu Serif",    "DejaVu Sans Mono",
                                 "Liberation Serif", "Liberation Sans", "Nimbus Roman"};
const QTextOption::WrapMode kModes[] = {QTextOption::WrapAtWordBoundaryOrAnywhere,
                                        QTextOption::WordWrap, QTextOption::WrapAnywhere,
                                        QTextOption::NoWrap};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

// Five bytes choose font, size, style, wrap mode and width; the rest is the paragraph.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 5)
        return 0;
    LineGeometry geometry;
    geometry.font =
        QFont(QString::fromLatin1(kFamilies[data[0] % std::size(kFamilies)]), 6 + data[1] % 25);
    geometry.font.setBold(data[2] & 1);
    geometry.font.setItalic(data[2] & 2);
    geometry.option.setWrapMode(kModes[(data[2] >> 2) % std::size(kModes)]);
    geometry.lineWidth = (data[3] | (data[4] & 3) << 8) + (data[4] >> 2) / 64.0;
    const std::u16string text =
        cp1252::decode(std::string_view(reinterpret_cast<const char *>(data) + 5, size - 5));
    const QString paragraph = QString::fromUtf16(text.data(), qsizetype(text.size()));

    const int expected = freshLayoutLines(paragraph, geometry);
    const auto words = WordWidthCache::forFont(geometry.font, geometry.option);
    FUZZ_REQUIRE(words != nullptr);
    const int counted = countWrappedLines(paragraph, geometry, *words, geometry.font);
    FUZZ_REQUIRE(counted == -1 || counted == expected);
    FUZZ_REQUIRE(displayedLinesOf(paragraph, geometry) == expected);
    return 0;
}
