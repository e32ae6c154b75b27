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

// The line of a laid-out paragraph that holds position.
int lineHolding(const QTextLayout &layout, int position)
{
    int holding = 0;
    for (int low = 0, high = layout.lineCount() - 1; low <= high;) {
        const int middle = (low + high) / 2;
        if (layout.lineAt(middle).textStart() <= position) {
            holding = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return holding;
}

// The first of the old lines after the one holding the change that starts after the removed
// text: it and those after it may stay.
int firstResumable(const QTextLayout &layout, int changed, int removedEnd)
{
    int resumable = changed + 1;
    while (resumable < layout.lineCount() && layout.lineAt(resumable).textStart() < removedEnd)
        ++resumable;
    return resumable;
}

// Lays out all of layout's text in lines as the plain-text layout places a paragraph's, the
// first at top; gives where each line starts.
std::vector<qreal> layOutLikePlainText(QTextLayout &layout, const QTextOption &option,
                                       qreal lineWidth, qreal margin, qreal top)
{
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    std::vector<qreal> tops;
    qreal height = top;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        tops.push_back(height);
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout.endLayout();
    return tops;
}

// Where the lines of a piece laid out afresh from the old line at `start` fall in step with
// the old lines after a change: the first new line after the added text that starts where an
// old one, shifted by the change, starts.
struct LinesInStep {
    const QTextLayout &old;
    int start = 0;
    int position = 0;
    int removed = 0;
    int added = 0;
    // The first old line that may stay.
    int resumable = 0;

    struct Found {
        // The new lines kept (those before the one in step), -1 when none is in step yet.
        int kept = -1;
        // The old line in step, which the old lines from there on keep.
        int resume = 0;
    };
    Found find(const QTextLayout &piece, bool toTheEnd) const
    {
        const int oldLines = old.lineCount();
        const int made = piece.lineCount();
        // Short of the text's end, the piece's last line is cut short and may have taken more
        // words onto the line before it: only a line start with a whole line after it counts.
        const int trusted = toTheEnd ? made : made - 2;
        for (int i = 1, at = resumable; i < trusted; ++i) {
            const int newStart = start + piece.lineAt(i).textStart();
            if (newStart < position + added)
                continue;
            while (at < oldLines && old.lineAt(at).textStart() + added - removed < newStart)
                ++at;
            if (at < oldLines && old.lineAt(at).textStart() + added - removed == newStart)
                return {i, at};
        }
        return {toTheEnd ? made : -1, oldLines};
    }
};

} // namespace

qsizetype HugeParagraphLayout::hugeFrom_ = DisplayedLineCounts::kHugeParagraph;

HugeParagraphLayout::HugeParagraphLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{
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
        // An edit within another paragraph leaves a huge one as it was: its analysis stays
        // held, and its layout goes on working from it, rather than Qt analysing the whole
        // paragraph again at the next painting.
        if (!block.isValid() || analysis_.heldForBlockNumber(block.blockNumber()))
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

void HugeParagraphLayout::layOutForShowing(const QTextBlock &block)
{
    if (!block.isValid() || block.length() - 1 <= hugeFrom_)
        return;
    // Laid out by Qt elsewhere (the scroll range, at a new width) with its glyphs cached: the
    // analysis held, or Qt's as it keeps it, is taken now. One neither held nor kept by Qt (both
    // dropped by an edit across paragraphs) is not worked out here, for every painting.
    if (block.layout()->lineCount() != 0) {
        if (block.layout()->cacheEnabled() &&
            (analysis_.holdsFor(block) || qtinternals::CarriedAnalysis::analysedByQt(block)))
            prepareForEdits(block);
        return;
    }
    if (analysis_.keepsGlyphs())
        analysis_.clear();
    // Laid out with its glyphs cached where they can be taken: Qt keeps what it works out.
    if (qtinternals::canReadTextPieces())
        block.layout()->setCacheEnabled(true);
    blockBoundingRect(block);
    prepareForEdits(block);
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

void HugeParagraphLayout::layOutEdit(int from, int removed, int added)
{
    contentsChangeSeen_ = false;
    layOutChange(from, removed, added);
    editLaidOut_.emplace(from, removed, added);
}

void HugeParagraphLayout::documentChanged(int from, int removed, int added)
{
    // Qt calls this right after telling the document's receivers of the change, one of which
    // is the editor's, which has laid it out through layOutEdit(): nothing is left to do. Kept
    // to the one change, so that any other one is laid out as always.
    const bool laidOut = editLaidOut_ == std::tuple(from, removed, added);
    editLaidOut_.reset();
    if (laidOut)
        return;
    // A change nobody was told of: what is carried no longer matches the paragraph.
    analysis_.clear();
    contentsChangeSeen_ = false;
    oneLineLaidOut_ = false;
    layOutChange(from, removed, added);
}

void HugeParagraphLayout::layOutChange(int from, int removed, int added)
{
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

bool HugeParagraphLayout::canRelayOutInPart(const QTextBlock &block, int position, int removed,
                                            int added) const
{
    const QTextOption option = document()->defaultTextOption();
    const int length = block.length() - 1;
    if (length <= hugeFrom_ || option.wrapMode() == QTextOption::NoWrap ||
        (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) ||
        !block.isVisible() || !qtinternals::canReadTextPieces())
        return false;
    // The lines laid out before the change, for the text before it.
    const QTextLayout *layout = block.layout();
    const int oldLines = layout->lineCount();
    const int oldLength = length - added + removed;
    if (oldLines == 0 || position < 0 || position + removed > oldLength)
        return false;
    const QTextLine oldLast = layout->lineAt(oldLines - 1);
    return oldLast.textStart() + oldLast.textLength() == oldLength;
}

bool HugeParagraphLayout::relayoutAround(const QTextBlock &block, int position, int removed,
                                         int added)
{
    if (!canRelayOutInPart(block, position, removed, added))
        return false;
    const QTextDocument *doc = document();
    const int length = block.length() - 1;
    QTextLayout *layout = block.layout();
    const int oldLines = layout->lineCount();
    // The width the lines were laid out at is the present one: a new width lays out anew.
    const qreal lineWidth = layout->lineAt(0).width();
    const auto tooWide = [&](const QTextLine &line) { return line.naturalTextWidth() > lineWidth; };

    // A change at a line's start or in its first word may pull it back onto the line before,
    // and that line's last word may then move the one before it.
    const int changed = lineHolding(*layout, position);
    const int first = std::max(0, changed - 2);
    const int start = layout->lineAt(first).textStart();
    const LinesInStep inStep{*layout, start, position,
                             removed, added, firstResumable(*layout, changed, position + removed)};

    const qreal oldHeight = blockBoundingRect(block).height();
    for (qsizetype piece = std::min(kFirstPiece, hugeFrom_ / 8);; piece *= 4) {
        const qsizetype pieceLength = std::min<qsizetype>(piece, length - start);
        const bool toTheEnd = start + pieceLength == length;
        // Only the piece's characters: the whole paragraph would be copied for every key.
        QTextCursor range(block);
        range.setPosition(block.position() + start);
        range.setPosition(block.position() + start + int(pieceLength), QTextCursor::KeepAnchor);
        QTextLayout pieceLayout(range.selectedText(), doc->defaultFont());
        const std::vector<qreal> tops =
            layOutLikePlainText(pieceLayout, doc->defaultTextOption(), lineWidth,
                                doc->documentMargin(), layout->lineAt(first).y());
        const auto [kept, resume] = inStep.find(pieceLayout, toTheEnd);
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
        if (!qtinternals::spliceLayoutLines(*layout, first, resume, pieceLayout, kept, start,
                                            added - removed, rise))
            return false;
        break;
    }
    tellRelaidOut(block, doc->lineCount(), oldHeight);
    return true;
}

void HugeParagraphLayout::tellRelaidOut(const QTextBlock &block, int previousLineCount,
                                        qreal oldHeight)
{
    const QTextDocument *doc = document();
    const_cast<QTextBlock &>(block).setLineCount(block.layout()->lineCount());
    if (doc->lineCount() != previousLineCount)
        emit documentSizeChanged(documentSize());
    // As the plain-text layout tells the views: the paragraph, or all from it when it grew or
    // shrank.
    if (blockBoundingRect(block).height() == oldHeight)
        emit updateBlock(block);
    else
        emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
}
