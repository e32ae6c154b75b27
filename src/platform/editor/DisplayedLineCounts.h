#pragma once
// How many lines each paragraph (block) of the editor's document displays with word wrap on,
// kept current in time proportional to each change: a change marks only the blocks it touched
// as uncounted, and counting lays out only those. Kept while word wrap is off, so that switching
// it on again counts only what changed.
#include "platform/editor/ParagraphLines.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;
class WorkSteps;

class DisplayedLineCounts {
public:
    // A paragraph this long is laid out by the editor's own layout, which it needs for showing
    // it; counting elsewhere leaves it out.
    static constexpr qsizetype kHugeParagraph = qsizetype(1024) * 1024;

    // Every one of blocks uncounted.
    void forget(int blocks);
    // A change left blocksNow blocks, of which the newSpan from first are new or changed; those
    // after them are the old ones, shifted by the change in the number of blocks. A change that
    // does not fit the blocks counted so far forgets every count.
    void noteChange(int first, int newSpan, int blocksNow);
    // The counts of a text's blocks from first, counted elsewhere; -1 leaves a block uncounted.
    void fillUncounted(int first, const std::vector<int> &counts);
    // A count of every block of a big document begun on the other cores before a change of
    // the geometry that leaves the text as it is, such as a new font: the editor takes the new
    // font meanwhile. Nothing may change the document while it lives.
    struct Ahead {
        LineGeometry geometry;
        int blocks = 0;
        // The document's revision the count was begun at: a count of another text is no count.
        int revision = 0;
        std::unique_ptr<ParagraphLineCount> count;
    };
    // None for a document small enough to count at once.
    static std::optional<Ahead> countAhead(const QTextDocument &document,
                                           const LineGeometry &geometry);

    // Counts what is not counted yet at geometry; a new geometry forgets every count first.
    // work shows how long that takes. A count begun ahead at this geometry is taken instead of
    // counting again; one at another geometry is dropped.
    void update(const QTextDocument &document, const LineGeometry &geometry,
                WorkSteps *work = nullptr, std::optional<Ahead> ahead = std::nullopt);

    // The geometry the counts hold for; fillUncounted() assumes it.
    const LineGeometry &geometry() const { return geometry_; }
    void setGeometry(const LineGeometry &geometry) { geometry_ = geometry; }

    // The displayed lines of the blocks counted.
    qint64 total() const { return total_; }
    bool complete() const { return uncounted_ == 0; }
    int blocks() const { return int(counts_.size()); }
    // The count of one block, -1 while uncounted.
    int countOf(int block) const { return counts_[std::size_t(block)]; }

    // The block showing a displayed line (-1 past the last) and the number of its first line.
    // Cheap when asked in order.
    struct BlockShowingLine {
        int block = -1;
        int firstLine = 0;
    };
    BlockShowingLine blockShowing(int line) const;

    // The first `lines` displayed lines of a paragraph from one layout of it, broken as
    // displayedLineOf() breaks them; fewer where the paragraph has fewer.
    static std::vector<LineSpan> spansOf(const QString &paragraph, const LineGeometry &geometry,
                                         int lines);

private:
    static std::unique_ptr<ParagraphLineCount> countInParallel(const QTextDocument &document,
                                                               const QTextBlock &first,
                                                               const QTextBlock &last,
                                                               const LineGeometry &geometry);
    void countSerially(const QTextDocument &document, WorkSteps *work);
    // Whether every uncounted paragraph of the changed ones has been laid out by the editor.
    bool dirtyLaidOut(const QTextDocument &document) const;

    // -1 where not counted yet.
    std::vector<int> counts_;
    qint64 total_ = 0;
    qint64 uncounted_ = 0;
    // The blocks [dirtyFrom_, dirtyEnd_) hold every uncounted one.
    int dirtyFrom_ = 0;
    int dirtyEnd_ = 0;
    LineGeometry geometry_;
    // Where blockShowing() found its last block, so that reading the lines in order stays
    // cheap.
    mutable BlockShowingLine lastFound_{0, 0};
};
