#pragma once
// The editor's document layout. A paragraph so long that laying it out costs far more than a
// keystroke may take is laid out again after an edit only from a line or two before the edit
// until the line starts fall in step with the old ones; the lines after them move as a whole.
// Every other change, and every paragraph of the common size, is laid out as the plain-text
// layout always does; so is a huge paragraph at a new width or font, or with word wrap off.
#include <QPlainTextDocumentLayout>

class HugeParagraphLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit HugeParagraphLayout(QTextDocument *document);

    // Paragraphs longer than this many characters are laid out again in part.
    static qsizetype hugeFrom();
    // For tests, which use short paragraphs; 0 brings back the default.
    static void setHugeFrom(qsizetype characters);

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // Lays out again the lines of block that a change at position (within the block) moved;
    // false, changing nothing, where this is not possible.
    bool relayoutAround(const QTextBlock &block, int position, int removed, int added);

    // The paragraphs the plain-text layout knows of, as it counts them.
    int blockCount_ = 1;
};
