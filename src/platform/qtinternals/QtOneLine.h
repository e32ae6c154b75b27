#pragma once
// A text laid out as one line, and the comparison of two of Qt's lines field by field: what the
// kept glyphs of a huge line are checked against, by the program and by the tests' oracle.
#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <QTextLayout>

namespace qtinternals {

inline bool sameLine(const QScriptLine &a, const QScriptLine &b)
{
    return a.descent == b.descent && a.ascent == b.ascent && a.leading == b.leading && a.x == b.x &&
           a.y == b.y && a.width == b.width && a.textWidth == b.textWidth &&
           a.textAdvance == b.textAdvance && a.from == b.from &&
           a.trailingSpaces == b.trailingSpaces && a.length == b.length &&
           a.justified == b.justified && a.gridfitted == b.gridfitted &&
           a.hasTrailingSpaces == b.hasTrailingSpaces && a.leadingIncluded == b.leadingIncluded;
}

// The one line of a layout of text alone in font, laid out as the paragraph's was.
struct AloneLayout {
    AloneLayout(const QString &text, const QFont &font, const QTextOption &option)
        : layout(text, font)
    {
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(qreal(QFIXED_MAX));
        layout.endLayout();
    }
    const QScriptLine *line() const
    {
        const QTextEngine *engine = layout.engine();
        return engine->lines.size() == 1 ? &engine->lines.first() : nullptr;
    }
    QTextLayout layout;
};

} // namespace qtinternals
