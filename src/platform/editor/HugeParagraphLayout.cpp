#include "platform/editor/HugeParagraphLayout.h"

#include "platform/editor/DisplayedLineCounts.h"
#include "platform/qtinternals/QtInternals.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// The text laid out at first from the line where laying out starts again: a few dozen lines,
// fewer for the short paragraphs of the tests.
constexpr qsizetype kFirstPiece = qsizetype(8) * 1024;

} // namespace

qsizetype HugeParagraphLayout::hugeFrom_ = DisplayedLineCounts::kHugeParagraph;

HugeParagraphLayout::HugeParagraphLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{
    // Made with its document, before the editor takes it: told before the editor's own.
    connect(document, &QTextDocument::contentsChange, this, &HugeParagraphLayout::carryAnalysis);
    // At a new width the plain-text layout clears every paragraph's lines, tells the views, and
    // lays each out anew when next asked: kept glyphs of a huge line go before Qt shapes it
    // again, so that the two are not held at once.
    connect(this, &QAbstractTextDocumentLayout::update, this, [this] {
        if (analysis_.keptLinesCleared())
            analysis_.clear();
    });
}

QTextBlock HugeParagraphLayout::blockWithin(int from, int removed, int added) const
{
    const QTextDocument *doc = document();
    // As the plain-text layout tells a change within one paragraph from any other.
    const QTextBlock block = doc->findBlock(from);
    const bool withinOne = doc->blockCount() == blockCount_ && block.isValid() &&
                           block == doc->findBlock(std::max(0, from + removed + added - 1));
    return withinOne ? block : QTextBlock();
}

void HugeParagraphLayout::carryAnalysis(int from, int removed, int added)
{
    contentsChangeSeen_ = true;
    oneLineLaidOut_ = false;
    const QTextBlock block = blockWithin(from, removed, added);
    if (!block.isValid() || block.length() - 1 <= hugeFrom_) {
        analysis_.clear();
        return;
    }
    // The first edit of a paragraph has Qt work out the analysis, as the next painting would.
    if (!analysis_.applyEdit(block, from - block.position(), removed, added)) {
        analysis_.copyFromLayout(block);
        return;
    }
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    if (!analysis_.keepsGlyphs() || option.wrapMode() != QTextOption::NoWrap ||
        (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) || !block.isVisible())
        return;
    // Laid out now, before anyone else is told of the change and asks the paragraph's layout.
    const qreal margin = doc->documentMargin();
    const qreal width = qtinternals::plainLayoutWidth(*this);
    const qreal available = width > 0 ? width : qreal(INT_MAX);
    analysis_.layOutLine(block, margin, available - 2 * margin);
    oneLineLaidOut_ = block.layout()->lineCount() == 1;
}

QSizeF HugeParagraphLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    // The plain-text layout counts the paragraph as wide as it last laid it out: where that was
    // the widest, the paragraph's present width takes its place.
    if (oneLineWidth_ >= 0)
        size.setWidth(size.width() <= laidOutWidth_ ? oneLineWidth_
                                                    : std::max(size.width(), oneLineWidth_));
    return size;
}

QRectF HugeParagraphLayout::blockBoundingRect(const QTextBlock &block) const
{
    // The plain-text layout lays out here a paragraph whose lines were cleared (a new width) or
    // never laid out (an open). A huge one line's glyphs kept before go first. Laid out with its
    // glyphs cached, what Qt works out now is taken for carrying at once (the analysis, and a
    // huge line's glyphs), so that not even the first key need wait for Qt again.
    const bool toLayOut =
        block.isValid() && block.length() - 1 > hugeFrom_ && block.layout()->lineCount() == 0;
    auto *self = const_cast<HugeParagraphLayout *>(this);
    if (toLayOut && analysis_.keepsGlyphs())
        self->analysis_.clear();
    if (toLayOut)
        block.layout()->setCacheEnabled(true);
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (toLayOut)
        self->prepareForEdits(block);
    return rect;
}

void HugeParagraphLayout::finishOneLine(const QTextBlock &block)
{
    const qreal margin = document()->documentMargin();
    const qreal before = documentSize().width();
    oneLineWidth_ = block.layout()->lineAt(0).naturalTextWidth() + 2 * margin;
    if (documentSize().width() != before)
        emit documentSizeChanged(documentSize());
    // One line as before: only the paragraph is painted again.
    emit updateBlock(block);
}

void HugeParagraphLayout::prepareForEdits(const QTextBlock &block)
{
    const std::pair<int, int> which{block.blockNumber(), block.length()};
    if (!block.isValid() || block.length() - 1 <= hugeFrom_ || which == uncoveredParagraph_)
        return;
    // With word wrap off the glyphs of the line laid out are kept too; not while a change is
    // being told, when the paragraph's line is still the one before it.
    const bool oneLine = document()->defaultTextOption().wrapMode() == QTextOption::NoWrap;
    // With word wrap on, outside an edit, the paragraph's layout is given the analysis held (or
    // Qt's, copied) in place of Qt's own data, which holds the glyphs of every line.
    if (!oneLine && !contentsChangeSeen_) {
        if (!analysis_.lendToLayout(block))
            uncoveredParagraph_ = which;
        return;
    }
    if (analysis_.holdsFor(block) &&
        (!oneLine || contentsChangeSeen_ ||
         (analysis_.keepsGlyphs() && !analysis_.laidOutAnewByQt(block))))
        return;
    if (!analysis_.copyFromLayout(block, !contentsChangeSeen_) ||
        (oneLine && !contentsChangeSeen_ && !analysis_.keepsGlyphs()))
        uncoveredParagraph_ = which;
    if (analysis_.keepsGlyphs() && block.layout()->lineCount() == 1) {
        laidOutWidth_ =
            block.layout()->lineAt(0).naturalTextWidth() + 2 * document()->documentMargin();
        oneLineWidth_ = -1;
    }
}

void HugeParagraphLayout::documentChanged(int from, int removed, int added)
{
    if (!contentsChangeSeen_)
        analysis_.clear();
    contentsChangeSeen_ = false;
    const QTextBlock block = blockWithin(from, removed, added);
    if (block.isValid() && oneLineLaidOut_ && block.layout()->lineCount() == 1) {
        finishOneLine(block);
    } else if (!block.isValid() ||
               !relayoutAround(block, from - block.position(), removed, added)) {
        oneLineWidth_ = -1;
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        // Laid out by Qt just now (a new font, say): the next key need not wait for Qt again.
        if (block.isValid())
            prepareForEdits(block);
    }
    oneLineLaidOut_ = false;
    blockCount_ = document()->blockCount();
}

bool HugeParagraphLayout::relayoutAround(const QTextBlock &block, int position, int removed,
                                         int added)
{
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    const int length = block.length() - 1;
    if (length <= hugeFrom_ || option.wrapMode() == QTextOption::NoWrap ||
        (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) ||
        !block.isVisible() || !qtinternals::canReadTextPieces())
        return false;
    // The lines laid out before the change, for the text before it.
    QTextLayout *layout = block.layout();
    const int oldLines = layout->lineCount();
    const int oldLength = length - added + removed;
    if (oldLines == 0 || position < 0 || position + removed > oldLength)
        return false;
    const QTextLine oldLast = layout->lineAt(oldLines - 1);
    if (oldLast.textStart() + oldLast.textLength() != oldLength)
        return false;
    // The width the lines were laid out at is the present one: a new width lays out anew.
    const qreal margin = doc->documentMargin();
    const qreal lineWidth = layout->lineAt(0).width();
    const auto tooWide = [&](const QTextLine &line) { return line.naturalTextWidth() > lineWidth; };

    // The line holding the change; a change at a line's start or in its first word may pull it
    // back onto the line before, and that line's last word may then move the one before it.
    int changed = 0;
    for (int low = 0, high = oldLines - 1; low <= high;) {
        const int middle = (low + high) / 2;
        if (layout->lineAt(middle).textStart() <= position) {
            changed = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const int first = std::max(0, changed - 2);
    const int start = layout->lineAt(first).textStart();
    const qreal top = layout->lineAt(first).y();
    const int shift = added - removed;
    // The old lines that may stay: those starting after the change.
    int resumable = changed + 1;
    while (resumable < oldLines && layout->lineAt(resumable).textStart() < position + removed)
        ++resumable;

    const qreal oldHeight = blockBoundingRect(block).height();
    for (qsizetype piece = std::min(kFirstPiece, hugeFrom_ / 8);; piece *= 4) {
        const qsizetype pieceLength = std::min<qsizetype>(piece, length - start);
        const bool toTheEnd = start + pieceLength == length;
        // Only the piece's characters: the whole paragraph would be copied for every key.
        QTextCursor range(block);
        range.setPosition(block.position() + start);
        range.setPosition(block.position() + start + int(pieceLength), QTextCursor::KeepAnchor);
        QTextLayout pieceLayout(range.selectedText(), doc->defaultFont());
        pieceLayout.setTextOption(option);
        pieceLayout.setCacheEnabled(false);
        pieceLayout.beginLayout();
        // Each line as the plain-text layout places it; tops[i] is where line i starts.
        std::vector<qreal> tops;
        qreal height = top;
        for (QTextLine line = pieceLayout.createLine(); line.isValid();
             line = pieceLayout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(margin, height));
            tops.push_back(height);
            height += line.height();
            if (line.leading() < 0)
                height += std::ceil(line.leading());
        }
        pieceLayout.endLayout();
        const int made = pieceLayout.lineCount();
        // Short of the text's end, the piece's last line is cut short and may have taken more
        // words onto the line before it: only a line start with a whole line after it counts.
        const int trusted = toTheEnd ? made : made - 2;
        int kept = -1;
        int resume = oldLines;
        for (int i = 1, old = resumable; i < trusted; ++i) {
            const int at = start + pieceLayout.lineAt(i).textStart();
            if (at < position + added)
                continue;
            while (old < oldLines && layout->lineAt(old).textStart() + shift < at)
                ++old;
            if (old < oldLines && layout->lineAt(old).textStart() + shift == at) {
                kept = i;
                resume = old;
                break;
            }
        }
        if (kept < 0 && toTheEnd)
            kept = made;
        if (kept < 0)
            continue;
        for (int i = 0; i < kept; ++i)
            if (tooWide(pieceLayout.lineAt(i)))
                return false;
        for (int i = first; i < resume; ++i)
            if (tooWide(layout->lineAt(i)))
                return false;
        const qreal rise =
            resume < oldLines ? tops[std::size_t(kept)] - layout->lineAt(resume).y() : 0;
        if (!qtinternals::spliceLayoutLines(*layout, first, resume, pieceLayout, kept, start, shift,
                                            rise))
            return false;
        break;
    }
    const int previousLineCount = doc->lineCount();
    const_cast<QTextBlock &>(block).setLineCount(layout->lineCount());
    if (doc->lineCount() != previousLineCount)
        emit documentSizeChanged(documentSize());
    // As the plain-text layout tells the views: the paragraph, or all from it when it grew or
    // shrank.
    if (blockBoundingRect(block).height() == oldHeight)
        emit updateBlock(block);
    else
        emit update(QRectF(0., -margin, 1000000000., 1000000000.));
    return true;
}
