#pragma once
// The oracle for displayed-line counts: Qt's own line breaking of one paragraph, laid out afresh
// with the editor's font, text option and line width.
#include "platform/editor/ParagraphLines.h"

#include <QTextLayout>

inline int freshLayoutLines(const QString &paragraph, const LineGeometry &geometry)
{
    if (paragraph.isEmpty())
        return 1;
    QTextLayout layout(paragraph, geometry.font);
    layout.setTextOption(geometry.option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(geometry.lineWidth);
        ++lines;
    }
    layout.endLayout();
    return lines;
}
