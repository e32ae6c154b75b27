#pragma once
// Counting the lines a plain-text editor displays for each paragraph, with throwaway layouts
// that break the text exactly as the editor's own block layout does, spread over all cores.
// Fonts and text layouts may be used on any thread; no document is touched here.
#include <QFont>
#include <QString>
#include <QTextOption>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class WordWidthCache;

// What line breaking depends on: the font, the text option and the width available to a line.
struct LineGeometry {
    QFont font;
    QTextOption option;
    qreal lineWidth = 0;

    bool operator==(const LineGeometry &other) const;
};

// The displayed lines of one paragraph.
int displayedLinesOf(const QString &paragraph, const LineGeometry &geometry);

// Where displayed line `line` of a paragraph starts, and its length; length -1 past the last.
struct LineSpan {
    qsizetype start = 0;
    qsizetype length = -1;
};
LineSpan displayedLineOf(const QString &paragraph, const LineGeometry &geometry, int line);

// Sets up on a counting thread what counting at geometry needs before its first paragraph (the
// words' cache for its font), for a count that begins soon: a text being read, say. Begun at
// construction (and done there where no thread can be had); the destructor waits for it to end.
class LineCountPreparation {
public:
    explicit LineCountPreparation(const LineGeometry &geometry);
    ~LineCountPreparation();
    LineCountPreparation(const LineCountPreparation &) = delete;
    LineCountPreparation &operator=(const LineCountPreparation &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
};

// Counts the paragraphs of a text on the counting threads; begun at construction, which leaves
// all of the work (the words' cache for a new font too) to the counting threads, or does all of
// it where the system gives no thread. Qt's paragraph
// separator U+2029 separates paragraphs too, beside the one given. Paragraphs longer
// than hugeParagraph are left at -1: one layout of such a paragraph cannot be shared out, and
// the editor lays it out for showing anyway. At most `threads` threads count (0: every other
// core); each takes the next piece of the text until none is left.
class ParagraphLineCount {
public:
    ParagraphLineCount(const QString &text, QChar separator, const LineGeometry &geometry,
                       qsizetype hugeParagraph, int threads = 0);
    // Reads the text's characters from..to (the positions of some whole paragraphs) as the
    // pieces that follow one another in it; called on the counting threads, several at once.
    using Reader =
        std::function<void(qsizetype from, qsizetype to, std::vector<std::u16string_view> &)>;
    // The text from..to, read where it lies while it is counted: paragraphAfter gives where
    // the first paragraph starts that starts at a position or after it (to, or more, for none),
    // and keeper holds the characters read.
    ParagraphLineCount(qsizetype from, qsizetype to,
                       const std::function<qsizetype(qsizetype)> &paragraphAfter, Reader read,
                       const QString &keeper, QChar separator, const LineGeometry &geometry,
                       qsizetype hugeParagraph);
    // Waits for the threads still counting; the pieces no thread has begun are left.
    ~ParagraphLineCount();
    ParagraphLineCount(const ParagraphLineCount &) = delete;
    ParagraphLineCount &operator=(const ParagraphLineCount &) = delete;

    // True once every paragraph is counted. Until then the calling thread counts a piece no
    // counting thread has taken yet, or, with none left, waits at most milliseconds.
    bool waitFor(int milliseconds);
    // The share of the text counted so far, 0 to 1.
    double progress() const;
    // One count per paragraph, in order; waits for the work to end.
    std::vector<int> collectCounts();

private:
    // Whole paragraphs: their text, or where the reader finds it.
    struct Piece {
        std::u16string_view text;
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<int> counts;
    };
    static int threadsFor(qsizetype size, int threads);
    void start(int threads);
    void setUpCounting();
    // One counting thread's work: pieces until none is left.
    void countPieces();
    // False when no piece was left to count.
    bool countNextPiece();
    void count(Piece &piece);

    const QString keeper_; // shares the caller's characters; the pieces read them in place
    const qsizetype size_;
    const Reader read_;
    const QChar separator_;
    const LineGeometry geometry_;
    const qsizetype hugeParagraph_;
    // Set by the first counting thread before it starts the others; kept while they use it.
    std::shared_ptr<WordWidthCache> words_;
    std::atomic<bool> wordsSet_{false}; // from then on, the caller may count pieces too
    // Whether the first counting thread or the waiting caller has begun setting up the count:
    // the words' cache and the other threads, plannedThreads_ in all.
    std::atomic<bool> setUpClaimed_{false};
    int plannedThreads_ = 0;
    std::vector<Piece> pieces_;
    std::atomic<std::size_t> nextPiece_{0};
    std::atomic<qsizetype> charactersDone_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t piecesLeft_ = 0;
    int threadsLeft_ = 0; // still running countPieces(), which uses this object to its end
};
