#pragma once
// The oracle for what the editor's layout carries over an edit of a huge paragraph
// (qtinternals::CarriedAnalysis): a layout of the same text made afresh. Read from Qt's private
// text engine where the program was built on it; built on Qt's public API alone, the program
// carries nothing, and the paragraph's layout is Qt's own.
#include <QString>

class QTextBlock;

namespace qtinternals {
class CarriedAnalysis;
}

// Whether the analysis in the block's layout (script items, character analysis) is what a
// layout of the same text and options works out afresh; with the line's glyphs kept, whether
// every item's glyphs are those Qt shapes for its text alone and the line is the sum of them.
// `difference` says where not.
bool analysisSameAsFresh(const QTextBlock &block, QString *difference = nullptr);

// Whether the block's layout works from what the analysis holds for the next edit: with word
// wrap on the analysis lent to it, with word wrap off the kept glyphs of its one line. What the
// cursor and the painting ask for is then there, not worked out by Qt again for the whole
// paragraph.
bool layoutWorksFromKept(const qtinternals::CarriedAnalysis &analysis, const QTextBlock &block);

// Whether the glyphs kept are kept in the memory Qt shaped them in.
bool keepsGlyphsInQtMemory(const qtinternals::CarriedAnalysis &analysis);
