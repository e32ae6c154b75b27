#pragma once
// The text a label or message box puts on the screen: markup is interpreted unless the widget
// shows plain text, as Qt decides it for the automatic format.
#include <QString>
#include <QTextDocumentFragment>
#include <Qt>

inline QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool markup =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}
