#pragma once
// A prototype, not used by the editor: a minimal view of a BlockText that lays out with
// QTextLayout only the lines it shows (kept while they are shown), word wrap at its width, one
// caret, typing only; a key lays out its line again and paints that line alone (the rest below
// too when the line's height changed). The scroll bar counts text lines; the displayed lines
// are counted on threads (countLines) and follow each key.
#include "platform/editor/ParagraphLines.h"
#include "prototype/BlockText.h"

#include <QAbstractScrollArea>
#include <QTextLayout>

#include <map>
#include <memory>

class BlockTextView : public QAbstractScrollArea {
public:
    explicit BlockTextView(QWidget *parent = nullptr);

    void setText(BlockText text);
    const BlockText &text() const { return text_; }
    // Counts the displayed lines of the whole text at the present width, on every core.
    void countLines();
    // As the editor counts them: an empty last line after the last break is not counted.
    std::size_t displayedLines() const;
    void setCursorPosition(std::size_t position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    LineGeometry geometry() const;
    void showCursorLine();
    // The line's layout at the present width, made if there is none.
    QTextLayout &layoutOf(std::size_t line);
    struct Place {
        qreal top = 0;
        qreal height = 0;
    };

    BlockText text_;
    std::size_t topLine_ = 0;
    std::size_t cursor_ = 0;
    std::size_t displayedLines_ = 0;
    std::map<std::size_t, std::unique_ptr<QTextLayout>> layouts_; // the lines shown
    std::map<std::size_t, Place> places_;                         // where they were painted
};
