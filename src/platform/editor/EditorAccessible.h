#pragma once
// What a screen reader learns of the editor: its text, caret, selection, and the text's font
// with its real size. Qt's own interface for a plain-text editor reports the size of a font set
// in pixels as "-1pt"; the editor's fonts are pixels at 96 pixels per inch. It knows the editor
// only as a plain-text edit and a way to its font description, so the editor control can create
// it without the two depending on each other.
#include "document/FontDescription.h"

#include <QAccessibleWidget>
#include <QPlainTextEdit>

#include <functional>

class EditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    using FontOf = std::function<const FontDescription &()>;

    EditorAccessible(QPlainTextEdit *editor, FontOf font);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QPlainTextEdit *editor() const;

    FontOf font_;
};
