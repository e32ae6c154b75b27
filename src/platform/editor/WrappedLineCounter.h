#pragma once
// Counting a paragraph's displayed lines without laying it out: the words' advances come from
// a WordWidthCache and fill the lines with the rules of Qt's own line breaking (QTextLine),
// step by step, so that the count is the one a layout would give.
#include "platform/editor/ParagraphLines.h"

#include <QStringView>

class WordWidthCache;

// The displayed lines of `paragraph`, or -1 where it holds something these rules do not cover
// (a soft hyphen, a control character, a glyph from another font, a ligature, a paragraph
// long enough that Qt shapes it in pieces): lay such a paragraph out instead.
// `shapingFont` is the calling thread's own copy of the geometry's font.
// Without `wait`, kWordsBeingMeasured where a word of it is being measured by another thread:
// count such a paragraph later, or with `wait`.
int countWrappedLines(QStringView paragraph, const LineGeometry &geometry, WordWidthCache &words,
                      const QFont &shapingFont, bool wait = true);
constexpr int kWordsBeingMeasured = -3;
