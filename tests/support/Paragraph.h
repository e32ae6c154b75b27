#pragma once
// One paragraph of short words, as wide as the given number of the editor's lines.
#include "platform/editor/RichEditControl.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <string>

inline std::string paragraphOfWidths(const RichEditControl &editor, double widths)
{
    const QFontMetricsF metrics(editor.font());
    const qreal available = editor.viewport()->width() - 2 * editor.document()->documentMargin();
    std::string text;
    while (metrics.horizontalAdvance(QString::fromStdString(text)) < widths * available)
        text += "ab ";
    return text + "ab";
}
