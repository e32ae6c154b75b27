#include "platform/editor/ParagraphLines.h"

#include "platform/app/WorkThreads.h"
#include "platform/editor/WordWidthCache.h"
#include "platform/editor/WrappedLineCounter.h"

#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

#include <chrono>

namespace {

// Big enough that handing a piece to a thread costs little beside laying it out, small enough
// that a short text still goes to every thread.
constexpr qsizetype kLargestPiece = qsizetype(128) * 1024;
constexpr qsizetype kSmallestPiece = qsizetype(8) * 1024;
constexpr qsizetype kPiecesPerThread = 4;
// Every thread that counts costs memory of its own (a font engine, its table of words, its
// stack) and measures again words another has measured: a short text takes few threads.
constexpr qsizetype kCharactersPerThread = qsizetype(512) * 1024;

// The other cores: the thread that starts the count has work of its own meanwhile. Where the
// system gives no thread, the work is done by the thread that asks for it. Ended at the
// program's end, when every count has waited for its threads.
WorkThreads &countingThreads()
{
    static WorkThreads pool(QThread::idealThreadCount() - 1);
    return pool;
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

// The counter from the words' widths follows Qt's line breaking, which a Qt of another version
// may do differently: for each geometry it meets, the first paragraphs it counts (and the first
// that wrap) are laid out too, and where any count differs the geometry is laid out from then
// on. Shared by the counting threads; each keeps the last settled verdict to itself.
class CounterCheck {
public:
    enum class Verdict { Sample, Trusted, Distrusted };

    static CounterCheck &instance()
    {
        static CounterCheck check;
        return check;
    }

    Verdict verdictFor(const LineGeometry &geometry)
    {
        thread_local std::optional<std::pair<LineGeometry, Verdict>> settled;
        if (settled && settled->first == geometry)
            return settled->second;
        const std::lock_guard lock(mutex_);
        const Entry &entry = entryFor(geometry);
        if (entry.verdict != Verdict::Sample)
            settled.emplace(geometry, entry.verdict);
        return entry.verdict;
    }

    void record(const LineGeometry &geometry, int counted, int laidOut)
    {
        const std::lock_guard lock(mutex_);
        Entry &entry = entryFor(geometry);
        if (entry.verdict != Verdict::Sample)
            return;
        if (counted != laidOut) {
            entry.verdict = Verdict::Distrusted;
            std::fprintf(stderr,
                         "quillora: the line count from word widths differs from Qt's layout "
                         "(%d lines where Qt lays out %d) for %s at %g px: laying out instead\n",
                         counted, laidOut, qPrintable(geometry.font.toString()),
                         double(geometry.lineWidth));
            return;
        }
        ++entry.sampled;
        if (laidOut > 1)
            ++entry.wrapped;
        // A text laid out wide enough that little of it wraps is trusted on more of its lines.
        if (entry.sampled >= kSample && (entry.wrapped >= kSample || entry.sampled >= 8 * kSample))
            entry.verdict = Verdict::Trusted;
    }

private:
    // Paragraphs of each kind laid out beside the count before it is trusted.
    static constexpr int kSample = 16;
    // Geometries remembered; the oldest goes first.
    static constexpr std::size_t kRemembered = 32;

    struct Entry {
        LineGeometry geometry;
        Verdict verdict = Verdict::Sample;
        int sampled = 0;
        int wrapped = 0;
    };

    Entry &entryFor(const LineGeometry &geometry)
    {
        for (Entry &entry : entries_)
            if (entry.geometry == geometry)
                return entry;
        if (entries_.size() >= kRemembered)
            entries_.pop_front();
        entries_.push_back(Entry{geometry});
        return entries_.back();
    }

    std::mutex mutex_;
    std::deque<Entry> entries_;
};

// From the words' cached widths where the paragraph allows, else from a layout of it.
// Without `wait`, kWordsBeingMeasured for a paragraph with a word another thread measures.
int linesOf(const QString &paragraph, const LineGeometry &geometry, WordWidthCache *words,
            bool wait = true)
{
    if (paragraph.isEmpty())
        return 1;
    CounterCheck &check = CounterCheck::instance();
    const CounterCheck::Verdict verdict =
        words ? check.verdictFor(geometry) : CounterCheck::Verdict::Distrusted;
    if (verdict != CounterCheck::Verdict::Distrusted) {
        const int lines = countWrappedLines(paragraph, geometry, *words, geometry.font, wait);
        if (lines == kWordsBeingMeasured)
            return lines;
        if (lines >= 0 && verdict == CounterCheck::Verdict::Trusted)
            return lines;
        if (lines >= 0) {
            const int laidOut = laidOutLinesOf(paragraph, geometry);
            check.record(geometry, lines, laidOut);
            return laidOut;
        }
    }
    return laidOutLinesOf(paragraph, geometry);
}

// Where the next paragraph separator is from `from`: the given one, or Qt's own, which a text
// read from the document's buffer may hold beside it.
std::size_t findSeparator(std::u16string_view text, char16_t mark, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] == mark || text[i] == u'\u2029')
            return i;
    return std::u16string_view::npos;
}

std::size_t findLastSeparator(std::u16string_view text, char16_t mark)
{
    for (std::size_t i = text.size(); i-- > 0;)
        if (text[i] == mark || text[i] == u'\u2029')
            return i;
    return std::u16string_view::npos;
}

// Counts a piece's paragraphs into its counts, in order. A paragraph with a word another thread
// is measuring comes last, when the word is measured: meanwhile this thread measures others,
// and a new font's words get measured by all threads at once rather than one after another.
class PieceCounter {
public:
    PieceCounter(const LineGeometry &geometry, WordWidthCache *words, char16_t mark,
                 qsizetype hugeParagraph, std::vector<int> &counts)
        : geometry_(geometry), words_(words), mark_(mark), hugeParagraph_(hugeParagraph),
          counts_(counts)
    {
    }

    // One paragraph; only one whose text lasts until the piece is counted may be put off.
    void countParagraph(std::u16string_view paragraph, bool lasting)
    {
        if (qsizetype(paragraph.size()) > hugeParagraph_) {
            counts_.push_back(-1);
            return;
        }
        const int lines = linesOfView(paragraph, !lasting);
        if (lines == kWordsBeingMeasured)
            putOff_.emplace_back(counts_.size(), paragraph);
        counts_.push_back(lines);
    }

    // Every paragraph of a text that lasts until the piece is counted.
    void countAll(std::u16string_view text)
    {
        // Each separator looked for with Qt's vectorised search, the next of each kept.
        const QStringView view(text.data(), qsizetype(text.size()));
        const auto next = [&](char16_t c, std::size_t from) {
            const qsizetype at = view.indexOf(QChar(c), qsizetype(from));
            return at < 0 ? text.size() : std::size_t(at);
        };
        std::size_t nextMark = next(mark_, 0);
        std::size_t nextQt = mark_ == u'\u2029' ? text.size() : next(u'\u2029', 0);
        for (std::size_t begin = 0;;) {
            if (nextMark < begin)
                nextMark = next(mark_, begin);
            if (nextQt < begin)
                nextQt = next(u'\u2029', begin);
            const std::size_t end = std::min(nextMark, nextQt);
            countParagraph(text.substr(begin, end - begin), true);
            if (end == text.size())
                break;
            begin = end + 1;
        }
    }

    // The paragraphs put off, now that the other threads have measured their words.
    void countPutOff()
    {
        for (const auto &[index, paragraph] : putOff_)
            counts_[index] = linesOfView(paragraph, true);
    }

    char16_t mark() const { return mark_; }

private:
    int linesOfView(std::u16string_view paragraph, bool wait) const
    {
        return linesOf(QString::fromRawData(reinterpret_cast<const QChar *>(paragraph.data()),
                                            qsizetype(paragraph.size())),
                       geometry_, words_, wait);
    }

    const LineGeometry &geometry_;
    WordWidthCache *const words_;
    const char16_t mark_;
    const qsizetype hugeParagraph_;
    std::vector<int> &counts_;
    std::vector<std::pair<std::size_t, std::u16string_view>> putOff_;
};

// The paragraph that runs on from one read text into the next ones: read in place while it
// lies in one, else copied together.
class RunningParagraph {
public:
    void extend(std::u16string_view more)
    {
        if (more.empty())
            return;
        if (!joining_ && open_.empty()) {
            open_ = more;
        } else if (!joining_ && open_.data() + open_.size() == more.data()) {
            open_ = std::u16string_view(open_.data(), open_.size() + more.size());
        } else {
            if (!joining_)
                joined_ = QString::fromUtf16(open_.data(), qsizetype(open_.size()));
            joining_ = true;
            joined_.append(QStringView(more.data(), qsizetype(more.size())));
        }
    }

    void close(PieceCounter &counter)
    {
        // A paragraph copied together lasts only till the next: counted at once.
        counter.countParagraph(
            joining_ ? std::u16string_view(reinterpret_cast<const char16_t *>(joined_.constData()),
                                           std::size_t(joined_.size()))
                     : open_,
            !joining_);
        open_ = {};
        joining_ = false;
    }

private:
    std::u16string_view open_;
    QString joined_;
    bool joining_ = false;
};

// The paragraphs of the texts a reader gave, which follow one another in the document.
void countReadTexts(const std::vector<std::u16string_view> &texts, PieceCounter &counter)
{
    const char16_t mark = counter.mark();
    RunningParagraph running;
    for (const std::u16string_view text : texts) {
        const std::size_t first = findSeparator(text, mark, 0);
        if (first == std::u16string_view::npos) {
            running.extend(text);
            continue;
        }
        running.extend(text.substr(0, first));
        running.close(counter);
        const std::u16string_view rest = text.substr(first + 1);
        const std::size_t last = findLastSeparator(rest, mark);
        if (last != std::u16string_view::npos)
            counter.countAll(rest.substr(0, last));
        running.extend(last == std::u16string_view::npos ? rest : rest.substr(last + 1));
    }
    running.close(counter);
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
    const auto prepare = [this, font = geometry.font, option = geometry.option] {
        WordWidthCache::forFont(font, option);
        const std::lock_guard lock(mutex_);
        done_ = true;
        finished_.notify_all();
    };
    if (!countingThreads().start(prepare))
        prepare();
}

LineCountPreparation::~LineCountPreparation()
{
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
}

ParagraphLineCount::ParagraphLineCount(const QString &text, QChar separator,
                                       const LineGeometry &geometry, qsizetype hugeParagraph,
                                       int threads)
    : keeper_(text), size_(text.size()), separator_(separator), geometry_(geometry),
      hugeParagraph_(hugeParagraph)
{
    const std::u16string_view whole(reinterpret_cast<const char16_t *>(text.constData()),
                                    std::size_t(text.size()));
    const char16_t mark = separator_.unicode();
    threads = threadsFor(size_, threads);
    const auto pieceSize = std::size_t(
        std::clamp(size_ / (kPiecesPerThread * threads), kSmallestPiece, kLargestPiece));
    // Pieces end at a separator, so that every paragraph lies in one piece.
    for (std::size_t begin = 0;;) {
        std::size_t end = findSeparator(whole, mark, std::min(begin + pieceSize, whole.size()));
        if (end == std::u16string_view::npos)
            end = whole.size();
        Piece piece;
        piece.text = whole.substr(begin, end - begin);
        pieces_.push_back(std::move(piece));
        if (end == whole.size())
            break;
        begin = end + 1;
    }
    start(threads);
}

ParagraphLineCount::ParagraphLineCount(qsizetype from, qsizetype to,
                                       const std::function<qsizetype(qsizetype)> &paragraphAfter,
                                       Reader read, const QString &keeper, QChar separator,
                                       const LineGeometry &geometry, qsizetype hugeParagraph)
    : keeper_(keeper), size_(to - from), read_(std::move(read)), separator_(separator),
      geometry_(geometry), hugeParagraph_(hugeParagraph)
{
    const int threads = threadsFor(size_, 0);
    const qsizetype pieceSize =
        std::clamp(size_ / (kPiecesPerThread * threads), kSmallestPiece, kLargestPiece);
    for (qsizetype begin = from;;) {
        const qsizetype next =
            begin + pieceSize < to ? std::min(paragraphAfter(begin + pieceSize), to) : to;
        Piece piece;
        piece.from = begin;
        piece.to = next == to ? to : next - 1; // without the separator before the next piece
        pieces_.push_back(std::move(piece));
        if (next == to)
            break;
        begin = next;
    }
    start(threads);
}

int ParagraphLineCount::threadsFor(qsizetype size, int threads)
{
    const int available = countingThreads().most();
    const auto needed = int(
        std::min<qsizetype>((size + kCharactersPerThread - 1) / kCharactersPerThread, available));
    return std::max(1, threads > 0 ? std::min(threads, needed) : needed);
}

void ParagraphLineCount::start(int threads)
{
    piecesLeft_ = pieces_.size();
    threadsLeft_ = int(std::min<std::size_t>(std::size_t(threads), pieces_.size()));
    // Setting up the words' cache for a font not measured yet, and starting threads, take
    // milliseconds: the first counting thread does both, while the caller goes on.
    // Where no thread can be had, the count is made by the thread that asks for it: each of
    // the planned threads' shares is then counted at once, here.
    // On a machine whose cores are busy the first thread may start late: the caller, once it
    // waits for the count, sets up itself what that thread has not begun (see waitFor).
    plannedThreads_ = threadsLeft_;
    const auto first = [this] {
        if (!setUpClaimed_.exchange(true, std::memory_order_acq_rel))
            setUpCounting();
        else
            while (!wordsSet_.load(std::memory_order_acquire))
                std::this_thread::yield();
        countPieces();
    };
    if (!countingThreads().start(first))
        first();
}

void ParagraphLineCount::setUpCounting()
{
    words_ = WordWidthCache::forFont(geometry_.font, geometry_.option);
    wordsSet_.store(true, std::memory_order_release);
    for (int i = 1; i < plannedThreads_; ++i)
        if (!countingThreads().start([this] { countPieces(); }))
            countPieces();
}

ParagraphLineCount::~ParagraphLineCount()
{
    // A count not taken is not wanted: the pieces no thread has begun are left alone.
    nextPiece_ = pieces_.size();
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

void ParagraphLineCount::count(Piece &piece)
{
    // A font of its own: copies of one font share its cache of font engines, which the threads
    // would otherwise keep taking from one another.
    LineGeometry geometry = geometry_;
    geometry.font.fromString(geometry_.font.toString());
    PieceCounter counter(geometry, words_.get(), separator_.unicode(), hugeParagraph_,
                         piece.counts);
    if (!read_) {
        counter.countAll(piece.text);
        counter.countPutOff();
        charactersDone_ += qsizetype(piece.text.size()) + 1;
        return;
    }
    thread_local std::vector<std::u16string_view> texts;
    texts.clear();
    read_(piece.from, piece.to, texts);
    countReadTexts(texts, counter);
    counter.countPutOff();
    charactersDone_ += piece.to - piece.from + 1;
}

bool ParagraphLineCount::waitFor(int milliseconds)
{
    // The calling thread has nothing else to do meanwhile: on a machine whose other cores are
    // few or busy, it ends the count sooner. One piece at a time, so that it is back soon.
    if (!wordsSet_.load(std::memory_order_acquire) &&
        !setUpClaimed_.exchange(true, std::memory_order_acq_rel))
        setUpCounting();
    const bool counted = wordsSet_.load(std::memory_order_acquire) && countNextPiece();
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::milliseconds(counted ? 0 : milliseconds),
                              [this] { return piecesLeft_ == 0; });
}

double ParagraphLineCount::progress() const
{
    return size_ == 0 ? 1.0 : double(charactersDone_.load()) / double(size_ + 1);
}

std::vector<int> ParagraphLineCount::collectCounts()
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
