#include "platform/editor/ParagraphLines.h"

#include "platform/editor/WordWidthCache.h"
#include "platform/editor/WrappedLineCounter.h"

#include <QTextLayout>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <chrono>

namespace {

// Big enough that handing a piece to a thread costs little beside laying it out, small enough
// that a short text still goes to every thread.
constexpr qsizetype kLargestPiece = 128 * 1024;
constexpr qsizetype kSmallestPiece = 8 * 1024;
constexpr qsizetype kPiecesPerThread = 4;
// Every thread that counts costs memory of its own (a font engine, its table of words, its
// stack) and measures again words another has measured: a short text takes few threads.
constexpr qsizetype kCharactersPerThread = 512 * 1024;

// The other cores: the thread that starts the count has work of its own meanwhile.
QThreadPool &countingThreads()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return threads;
    }();
    return *pool;
}

int laidOutLinesOf(const QString &paragraph, const LineGeometry &geometry)
{
    QTextLayout layout(paragraph, geometry.font);
    layout.setTextOption(geometry.option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(geometry.lineWidth);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// From the words' cached widths where the paragraph allows, else from a layout of it.
int linesOf(const QString &paragraph, const LineGeometry &geometry, WordWidthCache *words)
{
    if (paragraph.isEmpty())
        return 1;
    if (words) {
        const int lines = countWrappedLines(paragraph, geometry, *words, geometry.font);
        if (lines >= 0)
            return lines;
    }
    return laidOutLinesOf(paragraph, geometry);
}

} // namespace

bool LineGeometry::operator==(const LineGeometry &other) const
{
    return lineWidth == other.lineWidth && font == other.font &&
           option.wrapMode() == other.option.wrapMode() && option.flags() == other.option.flags() &&
           option.tabStopDistance() == other.option.tabStopDistance() &&
           option.tabs() == other.option.tabs() &&
           option.textDirection() == other.option.textDirection() &&
           option.useDesignMetrics() == other.option.useDesignMetrics();
}

int displayedLinesOf(const QString &paragraph, const LineGeometry &geometry)
{
    return linesOf(paragraph, geometry,
                   WordWidthCache::forFont(geometry.font, geometry.option).get());
}

LineSpan displayedLineOf(const QString &paragraph, const LineGeometry &geometry, int line)
{
    if (paragraph.isEmpty())
        return line == 0 ? LineSpan{0, 0} : LineSpan{};
    QTextLayout layout(paragraph, geometry.font);
    layout.setTextOption(geometry.option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    LineSpan span;
    for (int index = 0;; ++index) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(geometry.lineWidth);
        if (index == line) {
            span = {textLine.textStart(), textLine.textLength()};
            break;
        }
    }
    layout.endLayout();
    return span;
}

LineCountPreparation::LineCountPreparation(const LineGeometry &geometry)
{
    countingThreads().start([this, font = geometry.font, option = geometry.option] {
        WordWidthCache::forFont(font, option);
        const std::lock_guard lock(mutex_);
        done_ = true;
        finished_.notify_all();
    });
}

LineCountPreparation::~LineCountPreparation()
{
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

ParagraphLineCount::ParagraphLineCount(const QString &text, QChar separator,
                                       const LineGeometry &geometry, qsizetype hugeParagraph,
                                       int threads)
    : text_(text), separator_(separator), geometry_(geometry), hugeParagraph_(hugeParagraph)
{
    const int available = countingThreads().maxThreadCount();
    const auto needed = int(std::min<qsizetype>(
        (text_.size() + kCharactersPerThread - 1) / kCharactersPerThread, available));
    threads = std::max(1, threads > 0 ? std::min(threads, needed) : needed);
    const qsizetype pieceSize =
        std::clamp(text_.size() / (kPiecesPerThread * threads), kSmallestPiece, kLargestPiece);
    // Pieces end at a separator, so that every paragraph lies in one piece.
    for (qsizetype begin = 0;;) {
        qsizetype end = text_.indexOf(separator_, std::min(begin + pieceSize, text_.size()));
        if (end < 0)
            end = text_.size();
        pieces_.push_back({begin, end, {}});
        if (end == text_.size())
            break;
        begin = end + 1;
    }
    piecesLeft_ = pieces_.size();
    threadsLeft_ = int(std::min<std::size_t>(std::size_t(threads), pieces_.size()));
    // Setting up the words' cache for a font not measured yet, and starting threads, take
    // milliseconds: the first counting thread does both, while the caller goes on.
    countingThreads().start([this, counting = threadsLeft_] {
        words_ = WordWidthCache::forFont(geometry_.font, geometry_.option);
        wordsSet_.store(true, std::memory_order_release);
        for (int i = 1; i < counting; ++i)
            countingThreads().start([this] { countPieces(); });
        countPieces();
    });
}

ParagraphLineCount::~ParagraphLineCount()
{
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return threadsLeft_ == 0; });
}

void ParagraphLineCount::countPieces()
{
    while (countNextPiece()) {
    }
    const std::lock_guard lock(mutex_);
    if (--threadsLeft_ == 0)
        finished_.notify_all();
}

void ParagraphLineCount::count(Piece &piece)
{
    const QChar *const characters = text_.constData();
    // A font of its own: copies of one font share its cache of font engines, which the threads
    // would otherwise keep taking from one another.
    LineGeometry geometry = geometry_;
    geometry.font.fromString(geometry_.font.toString());
    qsizetype begin = piece.begin;
    for (;;) {
        qsizetype end = text_.indexOf(separator_, begin);
        if (end < 0 || end > piece.end)
            end = piece.end;
        const qsizetype length = end - begin;
        piece.counts.push_back(length > hugeParagraph_
                                   ? -1
                                   : linesOf(QString::fromRawData(characters + begin, length),
                                             geometry, words_.get()));
        if (end == piece.end)
            break;
        begin = end + 1;
    }
    charactersDone_ += piece.end - piece.begin + 1;
}

bool ParagraphLineCount::countNextPiece()
{
    const std::size_t i = nextPiece_++;
    if (i >= pieces_.size())
        return false;
    count(pieces_[i]);
    const std::lock_guard lock(mutex_);
    if (--piecesLeft_ == 0)
        finished_.notify_all();
    return true;
}

bool ParagraphLineCount::waitFor(int milliseconds)
{
    // The calling thread has nothing else to do meanwhile: on a machine whose other cores are
    // few or busy, it ends the count sooner. One piece at a time, so that it is back soon.
    const bool counted = wordsSet_.load(std::memory_order_acquire) && countNextPiece();
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::milliseconds(counted ? 0 : milliseconds),
                              [this] { return piecesLeft_ == 0; });
}

double ParagraphLineCount::progress() const
{
    return text_.isEmpty() ? 1.0 : double(charactersDone_.load()) / double(text_.size() + 1);
}

std::vector<int> ParagraphLineCount::take()
{
    while (!waitFor(1000)) {
    }
    std::vector<int> counts;
    std::size_t total = 0;
    for (const Piece &piece : pieces_)
        total += piece.counts.size();
    counts.reserve(total);
    for (Piece &piece : pieces_) {
        counts.insert(counts.end(), piece.counts.begin(), piece.counts.end());
        piece.counts = {};
    }
    return counts;
}
