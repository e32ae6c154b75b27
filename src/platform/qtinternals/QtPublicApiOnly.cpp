// The program built on Qt's public API alone (a Qt whose private data was not checked, or
// QUILLORA_QT_PRIVATE=OFF): the fast paths over Qt's private data are not there, and every
// caller takes Qt's own way instead. The accessors that rely only on names and signals
// (QtInternals.cpp) are built in either case.
#include "platform/qtinternals/QtInternals.h"
#include "platform/qtinternals/QtPaintedLine.h"
#include "platform/qtinternals/QtTextAnalysis.h"

namespace qtinternals {

// Never made here; complete only so that CarriedAnalysis can hold none of it.
class KeptGlyphs {};

double plainLayoutWidth(const QPlainTextDocumentLayout &)
{
    return 0;
}

bool canReadTextPieces()
{
    return false;
}

struct TextPieces::FragmentWalk {};

TextPieces::TextPieces(const QTextDocument &) {}
TextPieces::TextPieces(const QTextDocument &, int) {}
TextPieces::~TextPieces() = default;
TextPieces::TextPieces(TextPieces &&) noexcept = default;
TextPieces &TextPieces::operator=(TextPieces &&) noexcept = default;

bool TextPieces::next(std::u16string_view &)
{
    return false;
}

bool TextPieces::nextAcrossLineFeeds(std::u16string_view &, std::size_t)
{
    return false;
}

QString TextPieces::buffer() const
{
    return {};
}

bool spliceLayoutLines(QTextLayout &, int, int, const QTextLayout &, int, int, int, double)
{
    return false;
}

CarriedAnalysis::CarriedAnalysis() = default;
CarriedAnalysis::~CarriedAnalysis() = default;

bool CarriedAnalysis::copyFromLayout(const QTextBlock &, bool)
{
    return false;
}

bool CarriedAnalysis::lendToLayout(const QTextBlock &)
{
    return false;
}

bool CarriedAnalysis::lentTo(const QTextBlock &) const
{
    return false;
}

bool CarriedAnalysis::analysedByQt(const QTextBlock &)
{
    return false;
}

bool CarriedAnalysis::applyEdit(const QTextBlock &, int, int, int)
{
    return false;
}

void CarriedAnalysis::clear() {}

bool CarriedAnalysis::holdsFor(const QTextBlock &) const
{
    return false;
}

bool CarriedAnalysis::laidOutAnewByQt(const QTextBlock &) const
{
    return false;
}

bool CarriedAnalysis::keptLinesCleared() const
{
    return false;
}

void CarriedAnalysis::layOutLine(const QTextBlock &, qreal, qreal) {}

struct PaintedLinePart::Saved {};

PaintedLinePart::PaintedLinePart(QTextLayout &layout, qreal, qreal) : layout_(layout) {}
PaintedLinePart::~PaintedLinePart() = default;

} // namespace qtinternals
