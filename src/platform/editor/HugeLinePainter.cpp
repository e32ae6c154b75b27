#include "platform/editor/HugeLinePainter.h"

#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A part reaches this many words beyond the view on either side: shaped as on the whole line,
// and a glyph reaching into its neighbour's place is drawn where it reaches into the view.
constexpr int kWordsBeyond = 2;
// Looked for no further than this from the view, a space to cut at; beyond, the part is cut
// where the search ends.
constexpr int kSpaceSearch = 64;
// More characters than any view shows: the line is wider than Qt's lengths reach (about 33
// million pixels), and its places wrap around.
constexpr int kLongestPart = 16384;

// A huge paragraph's one line as far as it is in view, laid out alone.
struct LinePart {
    int start = 0; // in the paragraph
    int end = 0;
    std::unique_ptr<QTextLayout> layout;
};

// One paragraph reaching into what is painted, at its place in the view.
struct ShownBlock {
    QTextBlock block;
    QRectF place;
    QPointF offset;
    std::unique_ptr<LinePart> part;
};

QString blockText(const QTextBlock &block, int from, int to)
{
    QTextCursor range(block);
    range.setPosition(block.position() + from);
    range.setPosition(block.position() + to, QTextCursor::KeepAnchor);
    return range.selectedText();
}

// The part of block's one line covering [left, right] of its layout's coordinates; null where a
// part laid out alone would show otherwise than the whole line.
std::unique_ptr<LinePart> partInView(const QTextBlock &block, qreal left, qreal right)
{
    const QTextDocument &document = *block.document();
    const QTextOption option = document.defaultTextOption();
    const QTextLayout &whole = *block.layout();
    constexpr QTextOption::Flags shownSigns =
        QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators |
        QTextOption::AddSpaceForLineAndParagraphSeparators | QTextOption::ShowDocumentTerminator;
    const Qt::Alignment horizontal = option.alignment() & Qt::AlignHorizontal_Mask;
    if (whole.lineCount() != 1 || !whole.preeditAreaText().isEmpty() ||
        (option.flags() & shownSigns) || option.wrapMode() != QTextOption::NoWrap ||
        (horizontal & ~(Qt::AlignLeft | Qt::AlignAbsolute)) ||
        block.textDirection() != Qt::LeftToRight)
        return nullptr;
    const QTextLine line = whole.lineAt(0);
    const int length = block.length() - 1;
    const int first = line.xToCursor(left, QTextLine::CursorOnCharacter);
    const int last = std::min(length, line.xToCursor(right, QTextLine::CursorOnCharacter) + 1);
    if (last - first > kLongestPart)
        return nullptr;
    const int windowStart = std::max(0, first - kSpaceSearch);
    const int windowEnd = std::min(length, last + kSpaceSearch);
    const QString window = blockText(block, windowStart, windowEnd);
    if (window.size() != windowEnd - windowStart)
        return nullptr;
    const auto at = [&](int position) { return window[position - windowStart]; };

    auto part = std::make_unique<LinePart>();
    part->start = first;
    for (int spaces = 0; part->start > windowStart; --part->start)
        if (at(part->start - 1) == u' ' && ++spaces > kWordsBeyond)
            break;
    part->end = last;
    for (int spaces = 0; part->end < windowEnd; ++part->end)
        if (at(part->end) == u' ' && ++spaces > kWordsBeyond)
            break;
    const QString text = window.mid(part->start - windowStart, part->end - part->start);
    // A tab's width depends on where it stands on the line.
    if (text.isEmpty() || text.contains(u'\t'))
        return nullptr;

    part->layout = std::make_unique<QTextLayout>(text, document.defaultFont(),
                                                 document.documentLayout()->paintDevice());
    part->layout->setTextOption(option);
    part->layout->beginLayout();
    QTextLine partLine = part->layout->createLine();
    const qreal startX = line.cursorToX(part->start);
    if (partLine.isValid()) {
        partLine.setLeadingIncluded(true);
        partLine.setLineWidth(line.width());
        partLine.setPosition(QPointF(startX, line.y()));
    }
    part->layout->endLayout();
    // A character of another font somewhere else on the line can make it higher; places wrapped
    // around put the part elsewhere.
    if (part->layout->lineCount() != 1 || partLine.textLength() != text.size() ||
        partLine.ascent() != line.ascent() || partLine.descent() != line.descent() ||
        partLine.height() != line.height() || startX > left ||
        (part->end < length && startX + partLine.naturalTextWidth() < right))
        return nullptr;
    return part;
}

// The selections and the cursor in block, as the editor's own painting gives them to the
// block's layout.
QList<QTextLayout::FormatRange> selectionsIn(const ViewToPaint &view, const QTextBlock &block,
                                             bool drawCursorAsBlock)
{
    QList<QTextLayout::FormatRange> selections;
    const int position = block.position();
    const int length = block.length();
    for (const QAbstractTextDocumentLayout::Selection &range : view.context.selections) {
        const int start = range.cursor.selectionStart() - position;
        const int end = range.cursor.selectionEnd() - position;
        if (start < length && end > 0 && end > start) {
            QTextLayout::FormatRange each;
            each.start = start;
            each.length = end - start;
            each.format = range.format;
            selections.append(each);
        } else if (!range.cursor.hasSelection() &&
                   range.format.hasProperty(QTextFormat::FullWidthSelection) &&
                   block.contains(range.cursor.position())) {
            // The whole line the cursor is on: for a huge paragraph its one line.
            const QTextLine line =
                block.layout()->lineForTextPosition(range.cursor.position() - position);
            QTextLayout::FormatRange each;
            each.start = line.textStart();
            each.length = line.textLength();
            if (each.start + each.length == length - 1)
                ++each.length;
            each.format = range.format;
            selections.append(each);
        }
    }
    if (drawCursorAsBlock) {
        QTextLayout::FormatRange each;
        each.start = view.context.cursorPosition - position;
        each.length = 1;
        each.format.setForeground(view.palette.base());
        each.format.setBackground(view.palette.text());
        selections.append(each);
    }
    return selections;
}

// The selections of the paragraph as they fall on its part.
QList<QTextLayout::FormatRange> onPart(const QList<QTextLayout::FormatRange> &selections,
                                       const LinePart &part, int length)
{
    QList<QTextLayout::FormatRange> within;
    for (QTextLayout::FormatRange each : selections) {
        const int start = std::max(each.start, part.start);
        int end = each.start + each.length;
        // Beyond the paragraph's end a selection shows the line break selected too.
        if (part.end < length)
            end = std::min(end, part.end);
        if (end <= start)
            continue;
        each.start = start - part.start;
        each.length = end - start;
        within.append(each);
    }
    return within;
}

} // namespace

bool paintShowingHugeLinesInPart(const ViewToPaint &view, const QRect &rect, qsizetype hugeFrom)
{
    // An input method's text at the cursor is painted by Qt.
    if (view.context.cursorPosition < -1)
        return false;
    QWidget &viewport = *view.viewport;
    const QTextDocument &document = *view.firstVisible.document();
    QAbstractTextDocumentLayout &layout = *document.documentLayout();
    const QRect viewportRect = viewport.rect();
    const qreal maximumWidth = layout.documentSize().width();
    QPointF offset = view.contentOffset;
    // As the editor's own painting: the right margin kept clear of selections across the width.
    QRect painted = rect;
    const int maxX = int(offset.x() + std::max(qreal(viewportRect.width()), maximumWidth) -
                         document.documentMargin() + view.cursorWidth);
    painted.setRight(std::min(painted.right(), maxX));

    // The paragraphs reaching into what is painted, and the parts of the huge ones.
    std::vector<ShownBlock> shown;
    bool anyPart = false;
    for (QTextBlock block = view.firstVisible; block.isValid(); block = block.next()) {
        const QRectF place = layout.blockBoundingRect(block).translated(offset);
        if (block.isVisible() && place.bottom() >= painted.top() &&
            place.top() <= painted.bottom()) {
            if (block.blockFormat().background() != Qt::NoBrush)
                return false;
            ShownBlock each{block, place, offset, nullptr};
            if (block.length() - 1 > hugeFrom) {
                each.part = partInView(block, painted.left() - offset.x(),
                                       painted.right() + 1 - offset.x());
                if (!each.part)
                    return false;
                anyPart = true;
            }
            shown.push_back(std::move(each));
        }
        offset.ry() += place.height();
        if (offset.y() > viewportRect.height())
            break;
    }
    if (!anyPart)
        return false;

    QPainter painter(&viewport);
    painter.setBrushOrigin(view.contentOffset);
    painter.setClipRect(painted);
    painter.setPen(view.context.palette.text().color());
    for (const ShownBlock &each : shown) {
        const QTextBlock &block = each.block;
        const int position = block.position();
        const int length = block.length();
        const int cursor = view.context.cursorPosition;
        const bool drawCursor = (view.editable || view.selectableByKeyboard) &&
                                cursor >= position && cursor < position + length;
        const bool drawCursorAsBlock =
            drawCursor && view.overwriteMode && cursor != position + length - 1;
        const QList<QTextLayout::FormatRange> selections =
            selectionsIn(view, block, drawCursorAsBlock);
        if (!each.part) {
            block.layout()->draw(&painter, each.offset, selections, painted);
            if (drawCursor && !drawCursorAsBlock)
                block.layout()->drawCursor(&painter, each.offset, cursor - position,
                                           view.cursorWidth);
            continue;
        }
        const LinePart &part = *each.part;
        part.layout->draw(&painter, each.offset, onPart(selections, part, length - 1), painted);
        const int inPart = cursor - position - part.start;
        if (drawCursor && !drawCursorAsBlock && inPart >= 0 && inPart <= part.end - part.start)
            part.layout->drawCursor(&painter, each.offset, inPart, view.cursorWidth);
    }
    return true;
}
