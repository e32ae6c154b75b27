/*
 * Answers a screen reader's questions about a plain-text editor and carries out its requests to
 * move the caret or select. Nothing is stored but the way to the font: the answers are read from
 * the editor's document, cursor or palette at the time of the call. Offsets are document positions
 * from 0 to characterCount(), and those passed in are clamped to that range before they reach a
 * cursor, except in attributes(), which refuses one outside it. Changes are made on a copy of the
 * editor's cursor, which takes effect only when it is set back.
 */
#include "platform/editor/EditorAccessible.h"

#include "platform/app/QtFonts.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>

namespace {

QString rgb(const QColor &color)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// A value in the attribute list's syntax: the separators escaped.
QString quoted(QString value)
{
    // The backslash comes first, or the ones put before the other separators would be doubled in
    // their turn: a;b becomes "a\;b", where escaping backslashes last would give "a\\;b".
    for (const char *special : {"\\", ":", ",", "=", ";", "\""})
        value.replace(QLatin1String(special), QLatin1Char('\\') + QLatin1String(special));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

EditorAccessible::EditorAccessible(QPlainTextEdit *editor, FontOf font)
    : QAccessibleWidget(editor, QAccessible::EditableText), font_(std::move(font))
{
}

QPlainTextEdit *EditorAccessible::editor() const
{
    return static_cast<QPlainTextEdit *>(widget());
}

void *EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The class has two bases, so the void pointer must be that of the text interface itself; the
    // caller casts it straight back to that type.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.editable = !editor()->isReadOnly();
    state.readOnly = editor()->isReadOnly();
    return state;
}

QString EditorAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return editor()->toPlainText();
    return QAccessibleWidget::text(type);
}

void EditorAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = editor()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int EditorAccessible::selectionCount() const
{
    return editor()->textCursor().hasSelection() ? 1 : 0;
}

void EditorAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void EditorAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = editor()->textCursor();
    cursor.clearSelection();
    editor()->setTextCursor(cursor);
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(std::clamp(startOffset, 0, characterCount()));
    // The anchor stays at startOffset and the caret goes to endOffset, so an end before the start
    // selects backwards.
    cursor.setPosition(std::clamp(endOffset, 0, characterCount()), QTextCursor::KeepAnchor);
    editor()->setTextCursor(cursor);
}

int EditorAccessible::cursorPosition() const
{
    return editor()->textCursor().position();
}

void EditorAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    editor()->setTextCursor(cursor);
}

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    QTextCursor cursor(editor()->document());
    cursor.setPosition(std::clamp(startOffset, 0, characterCount()));
    cursor.setPosition(std::clamp(endOffset, 0, characterCount()), QTextCursor::KeepAnchor);
    // selectedText() marks paragraph breaks with U+2029; each is swapped for one newline, so
    // offsets into the result still match the document's.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

int EditorAccessible::characterCount() const
{
    // Qt counts the separator that ends the last paragraph, so an empty document has 1 there and 0
    // here. The result is also the last position a cursor can take.
    return editor()->document()->characterCount() - 1;
}

QRect EditorAccessible::characterRect(int offset) const
{
    QTextCursor cursor(editor()->document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    QRect rect = editor()->cursorRect(cursor);
    const QString ch = text(offset, offset + 1);
    // At the end of the text there is no character, and the rectangle gets a width of 1 rather
    // than 0.
    rect.setWidth(ch.isEmpty() ? 1 : QFontMetrics(editor()->font()).horizontalAdvance(ch));
    return QRect(editor()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int EditorAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = editor()->viewport()->mapFromGlobal(point);
    // cursorForPosition() would give the nearest position even for a point outside the visible
    // area.
    if (!editor()->viewport()->rect().contains(local))
        return -1;
    return editor()->cursorForPosition(local).position();
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    setSelection(0, startIndex, endIndex);
    editor()->ensureCursorVisible();
}

QString EditorAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font for the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    // The offset just past the last character is accepted, as the caret can stand there.
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const FontDescription &font = font_();
    QStringList attributes{
        QStringLiteral("font-family:") + quoted(QString::fromStdString(font.name)),
        QStringLiteral("font-size:%1pt").arg(screenPointSize(font)),
        QStringLiteral("font-weight:") + QLatin1String(font.bold ? "bold" : "normal"),
        QStringLiteral("font-style:") + QLatin1String(font.italic ? "italic" : "normal"),
        QStringLiteral("text-line-through-type:") +
            QLatin1String(font.strikeOut ? "single" : "none"),
        QStringLiteral("text-position:baseline"),
        QStringLiteral("color:") + rgb(toQColor(font.color)),
        QStringLiteral("background-color:") +
            rgb(editor()->palette().color(QPalette::Active, QPalette::Base)),
    };
    if (font.underline)
        attributes << QStringLiteral("text-underline-style:solid")
                   << QStringLiteral("text-underline-type:single");
    return attributes.join(QLatin1Char(';')) + QLatin1Char(';');
}
