/*
 * Keeps how many displayed lines each block of a document takes and finds from that the block
 * showing a given line. An edit goes through noteChange, which sets its blocks to -1; update then
 * counts those, large amounts through ParagraphLineCount and the rest serially. total_ sums the
 * counted blocks, uncounted_ is the number at -1, and [dirtyFrom_, dirtyEnd_) encloses them.
 * countAhead can start the counting early, and update takes its result only if it still fits.
 * blockShowing relies on the counts being filled in.
 */
#include "platform/editor/DisplayedLineCounts.h"

#include "platform/app/WorkSteps.h"
#include "platform/editor/HugeParagraphLayout.h"
#include "platform/qtinternals/QtInternals.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Below this many characters a change is counted here and now; above, on every core.
constexpr qint64 kCountInParallelFrom = qint64(256) * 1024;
// Up to this many changed paragraphs, those the editor has laid out are counted from their
// lines.
constexpr int kFewParagraphs = 16;
// Rough cost, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterLaidOut = 300e-9;

} // namespace

// Marks every block uncounted, so that the next update counts the whole document.
void DisplayedLineCounts::forget(int blocks)
{
    counts_.assign(std::size_t(blocks), -1);
    total_ = 0;
    uncounted_ = blocks;
    dirtyFrom_ = 0;
    dirtyEnd_ = blocks;
    lastFound_ = {0, 0};
}

// Replaces the entries of the changed blocks by newSpan uncounted ones from first on. The old
// number of blocks follows from the growth: with 10 entries, blocksNow 11 and newSpan 2, oldSpan
// is 2 - (11 - 10) = 1, one paragraph split in two.
void DisplayedLineCounts::noteChange(int first, int newSpan, int blocksNow)
{
    const int oldSpan = newSpan - (blocksNow - int(counts_.size()));
    // Numbers that do not fit the stored entries would reach outside counts_, so everything is
    // counted anew.
    if (first < 0 || newSpan < 0 || oldSpan < 0 || first + oldSpan > int(counts_.size())) {
        forget(blocksNow);
        return;
    }
    const auto begin = counts_.begin() + first;
    for (auto it = begin; it != begin + oldSpan; ++it) {
        if (*it < 0)
            --uncounted_;
        else
            total_ -= *it;
    }
    if (oldSpan == newSpan) {
        std::fill(begin, begin + newSpan, -1);
    } else {
        // The erase invalidates begin, hence the place is worked out again for the insert.
        counts_.erase(begin, begin + oldSpan);
        counts_.insert(counts_.begin() + first, std::size_t(newSpan), -1);
    }
    // uncounted_ now covers only blocks outside the change. At zero the old range holds nothing
    // left to count and is replaced.
    if (uncounted_ == 0) {
        dirtyFrom_ = first;
        dirtyEnd_ = first + newSpan;
    } else {
        // The old end moves with the blocks behind the change: dirty [2, 8), with the one block at
        // 3 becoming three, ends at max(3 + 3, 8 + 3 - 1) = 10.
        if (dirtyEnd_ > first)
            dirtyEnd_ = std::max(first + newSpan, dirtyEnd_ + newSpan - oldSpan);
        dirtyFrom_ = std::min(dirtyFrom_, first);
        dirtyEnd_ = std::max(dirtyEnd_, first + newSpan);
    }
    uncounted_ += newSpan;
    lastFound_ = {0, 0};
}

// Takes over counts for the blocks from first on. Entries already counted stay, and a -1 in counts
// leaves its block for countSerially.
void DisplayedLineCounts::fillUncounted(int first, const std::vector<int> &counts)
{
    const std::size_t end = std::min(counts_.size(), std::size_t(first) + counts.size());
    for (std::size_t i = std::size_t(first); i < end; ++i) {
        const int count = counts[i - std::size_t(first)];
        if (counts_[i] < 0 && count >= 0) {
            counts_[i] = count;
            total_ += count;
            --uncounted_;
        }
    }
}

std::unique_ptr<ParagraphLineCount>
DisplayedLineCounts::countInParallel(const QTextDocument &document, const QTextBlock &first,
                                     const QTextBlock &last, const LineGeometry &geometry)
{
    if (qtinternals::canReadTextPieces()) {
        // Read in place on the counting threads: copying the text out first took longer than
        // counting it. Where the pieces lie is taken here, on the document's own thread: the
        // counting threads read the characters alone, never Qt's tree of pieces, which an edit
        // meanwhile would change under them.
        struct Snapshot {
            std::vector<qsizetype> starts;
            std::vector<std::u16string_view> texts;
        };
        // Shared with the read function below, so that it lives on after this call returns.
        auto snapshot = std::make_shared<Snapshot>();
        const qsizetype end = last.position() + last.length() - 1;
        qtinternals::TextPieces pieces(document, first.position());
        std::u16string_view piece;
        for (qsizetype at = first.position();
             at < end && pieces.nextAcrossLineFeeds(piece, std::size_t(end - at));) {
            piece = piece.substr(
                0, std::size_t(std::min<qsizetype>(qsizetype(piece.size()), end - at)));
            snapshot->starts.push_back(at);
            snapshot->texts.push_back(piece);
            at += qsizetype(piece.size());
        }
        const auto read = [snapshot](qsizetype from, qsizetype to,
                                     std::vector<std::u16string_view> &texts) {
            const std::vector<qsizetype> &starts = snapshot->starts;
            // The piece that holds `from`, then those after it.
            auto i =
                std::size_t(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin());
            if (i == 0)
                return;
            // upper_bound gave the first piece starting behind from, so the one before it is
            // meant: with starts 0, 100 and 250, from 120 gives 2, and reading begins in piece 1
            // at offset 20.
            --i;
            for (qsizetype at = from; i < starts.size() && at < to; ++i) {
                const std::u16string_view text = snapshot->texts[i];
                const auto offset = std::size_t(at - starts[i]);
                if (offset >= text.size())
                    break;
                const std::size_t length = std::min(text.size() - offset, std::size_t(to - at));
                texts.push_back(text.substr(offset, length));
                at += qsizetype(length);
            }
        };
        const auto paragraphAfter = [&document](qsizetype position) {
            QTextBlock block = document.findBlock(int(position));
            if (block.isValid() && block.position() < position)
                block = block.next();
            return block.isValid() ? qsizetype(block.position()) : qsizetype(INT_MAX);
        };
        return std::make_unique<ParagraphLineCount>(
            first.position(), last.position() + last.length() - 1, paragraphAfter, read,
            qtinternals::TextPieces(document).buffer(), u'\n', geometry, kHugeParagraph);
    }
    QString text;
    if (first.blockNumber() == 0 && last == document.lastBlock()) {
        // The raw text keeps the paragraph separators, which toPlainText would turn into line
        // feeds.
        text = document.toRawText();
    } else {
        text.reserve(last.position() + last.length() - first.position());
        for (QTextBlock block = first;; block = block.next()) {
            text += block.text();
            if (block == last)
                break;
            text += QChar::ParagraphSeparator;
        }
    }
    return std::make_unique<ParagraphLineCount>(text, QChar::ParagraphSeparator, geometry,
                                                kHugeParagraph);
}

// Starts counting the whole document before update needs it; a short one gets nothing. The
// geometry, block count and revision kept with the count let update tell whether it still holds.
std::optional<DisplayedLineCounts::Ahead>
DisplayedLineCounts::countAhead(const QTextDocument &document, const LineGeometry &geometry)
{
    if (document.characterCount() < kCountInParallelFrom)
        return std::nullopt;
    return Ahead{geometry, document.blockCount(), document.revision(),
                 countInParallel(document, document.firstBlock(), document.lastBlock(), geometry)};
}

// Counts the blocks at -1. Entries are matched to blocks by number alone, so noteChange must have
// been told of the edits before.
void DisplayedLineCounts::update(const QTextDocument &document, const LineGeometry &geometry,
                                 WorkSteps *work, std::optional<Ahead> ahead)
{
    if (!(geometry == geometry_)) {
        forget(document.blockCount());
        geometry_ = geometry;
    }
    // A count made ahead starts at block 0 and covers the whole text, so it is taken only while
    // everything is dirty and nothing has changed since.
    if (ahead && !(ahead->geometry == geometry && ahead->blocks == document.blockCount() &&
                   ahead->revision == document.revision() && dirtyFrom_ == 0 &&
                   dirtyEnd_ == document.blockCount()))
        ahead.reset(); // stops its threads, which read the document
    if (uncounted_ == 0)
        return;
    // An edit in a huge paragraph the editor has laid out again: its lines are there, and
    // counting it again on every core would cost more than the keystroke.
    if (!ahead && dirtyEnd_ - dirtyFrom_ <= kFewParagraphs && dirtyLaidOut(document)) {
        countSerially(document, work);
        dirtyFrom_ = dirtyEnd_ = 0;
        return;
    }
    const QTextBlock first = document.findBlockByNumber(dirtyFrom_);
    const QTextBlock last = document.findBlockByNumber(dirtyEnd_ - 1);
    const qint64 characters = last.position() + last.length() - first.position();
    if (ahead || characters >= kCountInParallelFrom) {
        // Nothing changes the document until the count is taken.
        const std::unique_ptr<ParagraphLineCount> count =
            ahead ? std::move(ahead->count) : countInParallel(document, first, last, geometry);
        if (work)
            work->waitFor([&](int milliseconds) { return count->waitFor(milliseconds); },
                          [&] { return int(100 * count->progress()); });
        fillUncounted(dirtyFrom_, count->collectCounts());
    }
    // Picks up what is still at -1: the paragraphs the threads left out, or the whole range when
    // it was too short for them.
    countSerially(document, work);
    dirtyFrom_ = dirtyEnd_ = 0;
}

// Blocks already counted may lie inside the dirty range; they need no layout.
bool DisplayedLineCounts::dirtyLaidOut(const QTextDocument &document) const
{
    QTextBlock block = document.findBlockByNumber(dirtyFrom_);
    for (int i = dirtyFrom_; i < dirtyEnd_ && block.isValid(); ++i, block = block.next())
        if (counts_[std::size_t(i)] < 0 && block.layout()->lineCount() == 0)
            return false;
    return true;
}

// Goes through the dirty range until nothing is uncounted. geometry_ must be set before, as blocks
// without lines are counted with it.
void DisplayedLineCounts::countSerially(const QTextDocument &document, WorkSteps *work)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QTextBlock block;
    int blockNumber = -1;
    for (int i = dirtyFrom_; i < dirtyEnd_ && uncounted_ > 0; ++i) {
        int &count = counts_[std::size_t(i)];
        if (count >= 0)
            continue;
        // Walking the blocks costs more than finding the few left uncounted.
        if (blockNumber >= 0 && i - blockNumber < 64) {
            while (blockNumber < i && block.isValid()) {
                block = block.next();
                ++blockNumber;
            }
        } else {
            block = document.findBlockByNumber(i);
            blockNumber = i;
        }
        if (!block.isValid())
            break;
        // A block the editor has laid out for showing is laid out at the present geometry.
        if (block.layout()->lineCount() == 0 && block.length() - 1 > kHugeParagraph) {
            if (work)
                work->beforeBlockingStep(double(block.length()) * kSecondsPerCharacterLaidOut, 0);
            // For showing: what Qt works out for it is then taken for its first edit too.
            if (auto *huge = qobject_cast<HugeParagraphLayout *>(layout))
                huge->layOutForShowing(block);
            else
                layout->blockBoundingRect(block);
        }
        // Lines that are there, also those just made above, are read off; otherwise the count
        // comes from the block's text alone.
        count = block.layout()->lineCount() > 0 ? block.layout()->lineCount()
                                                : displayedLinesOf(block.text(), geometry_);
        total_ += count;
        --uncounted_;
    }
}

DisplayedLineCounts::BlockShowingLine DisplayedLineCounts::blockShowing(int line) const
{
    BlockShowingLine found{0, 0};
    if (line < 0)
        return {};
    if (lastFound_.firstLine <= line && std::size_t(lastFound_.block) < counts_.size())
        found = lastFound_;
    while (std::size_t(found.block) < counts_.size() &&
           found.firstLine + counts_[std::size_t(found.block)] <= line)
        found.firstLine += counts_[std::size_t(found.block++)];
    if (std::size_t(found.block) >= counts_.size())
        return {};
    // Holds until counts are dropped, which is why forget and noteChange reset it.
    lastFound_ = found;
    return found;
}

// Lays out the paragraph by itself and returns start and length of its lines, at most the number
// asked for. An empty paragraph has one span, {0, 0}.
std::vector<LineSpan> DisplayedLineCounts::spansOf(const QString &paragraph,
                                                   const LineGeometry &geometry, int lines)
{
    std::vector<LineSpan> spans;
    if (lines <= 0)
        return spans;
    if (paragraph.isEmpty()) {
        spans.push_back({0, 0});
        return spans;
    }
    QTextLayout layout(paragraph, geometry.font);
    layout.setTextOption(geometry.option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    while (int(spans.size()) < lines) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The width decides how much text the line takes, so it is set before start and length are
        // read.
        textLine.setLineWidth(geometry.lineWidth);
        spans.push_back({textLine.textStart(), textLine.textLength()});
    }
    layout.endLayout();
    return spans;
}
