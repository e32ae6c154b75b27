/*
 * Shows a window of text lines starting at topLine_, which the scroll bar's value and the caret
 * both steer. Painting lays out the lines from there to the viewport's bottom and records where
 * each one landed; a key press uses those places to repaint as little as possible. Layouts and
 * places hold for one width and one text, so a resize or a new text drops them. The displayed-line
 * total is separate: countLines sets it and typing adjusts it.
 */
#include "prototype/BlockTextView.h"

#include "document/Cp1252.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace {

// As the plain-text editor's document: a margin of 4 pixels around the text.
constexpr int kMargin = 4;

} // namespace

BlockTextView::BlockTextView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void BlockTextView::setText(BlockText text)
{
    text_ = std::move(text);
    topLine_ = 0;
    cursor_ = 0;
    displayedLines_ = 0;
    layouts_.clear();
    places_.clear();
    verticalScrollBar()->setRange(0, int(std::min<std::size_t>(text_.lineCount() - 1, INT_MAX)));
    viewport()->update();
}

// Layouts and line counts both take their font, wrap mode and width from here, so they wrap alike.
// A viewport 808 pixels wide leaves 800 for the text.
LineGeometry BlockTextView::geometry() const
{
    LineGeometry geometry;
    geometry.font = font();
    geometry.option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    geometry.lineWidth = viewport()->width() - 2 * kMargin;
    return geometry;
}

void BlockTextView::countLines()
{
    // The editor's own counter on every core, a few megabytes of lines decoded at a time.
    const LineGeometry at = geometry();
    const std::size_t lines = text_.lineCount();
    constexpr qsizetype kCharactersAtATime = qsizetype(4) << 20;
    std::size_t total = 0;
    QString piece;
    // Pieces end only between text lines, so a long line can carry a piece past the limit. The
    // total holds for the width at this call; setText puts it back to 0.
    for (std::size_t line = 0; line < lines;) {
        piece.clear();
        for (; line < lines && piece.size() < kCharactersAtATime; ++line) {
            if (!piece.isEmpty())
                piece += QLatin1Char('\n');
            piece += decodeLine(text_.line(line));
        }
        ParagraphLineCount count(piece, QLatin1Char('\n'), at, kCharactersAtATime);
        for (const int lines : count.collectCounts())
            total += std::size_t(lines);
    }
    displayedLines_ = total;
}

// With "a" and a final LF the last line starts at position 2, which is the size, so one is taken
// off. The test for 0 keeps the unsigned total from wrapping before anything was counted.
std::size_t BlockTextView::displayedLines() const
{
    const bool lastLineEmpty = text_.lineStart(text_.lineCount() - 1) == text_.size();
    return displayedLines_ - (lastLineEmpty && displayedLines_ > 0 ? 1 : 0);
}

void BlockTextView::setCursorPosition(std::size_t position)
{
    cursor_ = std::min(position, text_.size());
    showCursorLine();
    viewport()->update();
}

void BlockTextView::showCursorLine()
{
    const std::size_t line = text_.lineOf(cursor_);
    if (line < topLine_ || line > topLine_ + 10)
        topLine_ = line > 3 ? line - 3 : 0;
    verticalScrollBar()->setValue(int(std::min<std::size_t>(topLine_, INT_MAX)));
}

void BlockTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layouts_.clear();
    places_.clear();
    viewport()->update();
}

// The bar's value is a line number, not a pixel offset, so the deltas are of no use and the whole
// viewport is repainted.
void BlockTextView::scrollContentsBy(int, int)
{
    topLine_ = std::size_t(verticalScrollBar()->value());
    viewport()->update();
}

// Returns the kept layout as it is, so whoever changes a line's text or the width must erase its
// entry first.
QTextLayout &BlockTextView::layoutOf(std::size_t line)
{
    std::unique_ptr<QTextLayout> &kept = layouts_[line];
    if (kept)
        return *kept;
    const LineGeometry at = geometry();
    kept = std::make_unique<QTextLayout>(decodeLine(text_.line(line)), at.font);
    kept->setTextOption(at.option);
    kept->setCacheEnabled(true);
    kept->beginLayout();
    qreal height = 0;
    for (QTextLine textLine = kept->createLine(); textLine.isValid();
         textLine = kept->createLine()) {
        textLine.setLineWidth(at.lineWidth);
        textLine.setPosition(QPointF(0, height));
        height += textLine.height();
    }
    kept->endLayout();
    return *kept;
}

void BlockTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().base());
    painter.setPen(palette().text().color());
    const std::size_t cursorLine = text_.lineOf(cursor_);
    std::map<std::size_t, Place> places;
    qreal y = kMargin;
    std::size_t line = topLine_;
    // Walks from the top line even for a small dirty area, because each line's position depends on
    // the heights above it. Places are recorded for all lines in view, while only those touching
    // the dirty area are drawn.
    for (; line < text_.lineCount() && y < viewport()->height(); ++line) {
        QTextLayout &layout = layoutOf(line);
        const qreal height = layout.boundingRect().height();
        places[line] = {y, height};
        if (y + height >= dirty.top() && y <= dirty.bottom()) {
            layout.draw(&painter, QPointF(kMargin, y));
            if (line == cursorLine)
                layout.drawCursor(&painter, QPointF(kMargin, y),
                                  int(cursor_ - text_.lineStart(line)));
        }
        y += height;
    }
    // Only the lines shown keep their layouts.
    std::erase_if(layouts_,
                  [&](const auto &kept) { return kept.first < topLine_ || kept.first >= line; });
    places_ = std::move(places);
}

void BlockTextView::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    unsigned char byte = 0;
    // Only one printable character with a Windows-1252 byte is typed. Enter and the arrow keys go
    // to the base class, so a key adds no text line and the scroll bar's range stays right.
    if (typed.size() != 1 || !typed[0].isPrint() ||
        !cp1252::fromUnicode(typed[0].unicode(), byte)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The count follows the one line the key changed.
    const LineGeometry at = geometry();
    const std::size_t line = text_.lineOf(cursor_);
    // Has to be taken before the insertion: if the line goes from 2 displayed lines to 3, the
    // total grows by 1.
    const int before = displayedLinesOf(decodeLine(text_.line(line)), at);
    text_.insert(cursor_, char(byte));
    const int after = displayedLinesOf(decodeLine(text_.line(line)), at);
    if (displayedLines_ > 0)
        displayedLines_ = displayedLines_ + std::size_t(after) - std::size_t(before);
    ++cursor_;
    layouts_.erase(line);
    const auto place = places_.find(line);
    const std::size_t top = topLine_;
    showCursorLine();
    // A line not painted yet has no place, and after scrolling the recorded places no longer match
    // the screen, so everything is repainted.
    if (place == places_.end() || topLine_ != top) {
        viewport()->update();
        return;
    }
    // That line alone, or all from it down when it took another height.
    const qreal height = layoutOf(line).boundingRect().height();
    const qreal bottom =
        height == place->second.height ? place->second.top + height : viewport()->height();
    // The top is cut to a whole pixel, so the extra one covers the lost fraction: top 20.9 and
    // height 15.2 end at 36.1, past 20 + 16.
    viewport()->update(QRect(0, int(place->second.top), viewport()->width(),
                             int(std::ceil(bottom - place->second.top)) + 1));
}
