#include "platform/editor/WordWidthCache.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>

namespace {

// Beyond this many words a text is no prose (or the font is used for little else): words not
// measured yet are then laid out with the paragraph instead.
constexpr std::size_t kMostWords = 1 << 18;
// Measuring a word asks for the x of every character boundary, each a walk from the start.
constexpr qsizetype kLongestWord = 1024;
// Fonts kept measured: the editor's own, and a few it changed from and may return to.
constexpr std::size_t kFontsKept = 4;

// The slot of a printable Windows-1252 character: its byte. The soft hyphen is left out: it
// changes the width of the line that breaks at it.
int windows1252Slot(char16_t c)
{
    if (c < 0x80)
        return c >= 0x20 && c < 0x7F ? c : -1;
    if (c >= 0xA0 && c <= 0xFF)
        return c == 0xAD ? -1 : c;
    switch (c) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return -1;
    }
}

char16_t characterOfSlot(int slot)
{
    for (char16_t c = 0x80; c < 0x2200; ++c)
        if (c >= 0x100 || c < 0xA0)
            if (windows1252Slot(c) == slot)
                return c;
    return char16_t(slot);
}

// As Qt turns a length into fixed point: truncated.
Fixed toFixed(qreal value)
{
    return Fixed(int(value * 64));
}
Fixed fixedX(const QTextLine &line, int position)
{
    return std::llround(line.cursorToX(position) * 64);
}

QString sideText(WordSide side, bool latin, bool before)
{
    // A letter beyond the space gives the word the paragraph's script, as in the paragraph.
    const QChar letter = latin ? QChar(u'a') : QChar(u'0');
    switch (side) {
    case WordSide::Space:
        return before ? letter + QStringLiteral(" ") : QStringLiteral(" ") + letter;
    case WordSide::Tab:
        return before ? letter + QStringLiteral("\t") : QStringLiteral("\t") + letter;
    case WordSide::Edge:
        break;
    }
    return {};
}

// The text laid out as one line that nothing breaks; the glyphs are kept for reading them.
QTextLine unboundedLine(QTextLayout &layout, const QTextOption &option)
{
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line;
}

// The right bearing of the last glyph of `text` shaped alone, as line breaking adds it to the
// width of a paragraph's last line; `glyph` must be that glyph, else 1 (unknown).
Fixed lastGlyphBearing(const QString &text, const QTextOption &option, const QFont &font,
                       quint32 glyph)
{
    QTextLayout layout(text, font);
    const QTextLine line = unboundedLine(layout, option);
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.isEmpty() ||
        runs.back().glyphIndexes().value(runs.back().glyphIndexes().size() - 1) != glyph)
        return 1;
    return std::llround((line.horizontalAdvance() - line.naturalTextWidth()) * 64);
}

// Whether Qt's line breaking breaks after white space between left and right.
bool breaksAfterWhiteSpace(const QString &left, QChar space, const QString &right)
{
    const QString text = left + space + right;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    finder.setPosition(left.size() + 1);
    return finder.isAtBoundary();
}

// Neighbours across white space that Qt's rules pair with what a word begins or ends with:
// a quotation mark, closing bracket, dash, opening bracket, a mark that does not start a line.
const char16_t *const kPairingNeighbours[] = {u"\"", u")", u"\u2014", u"(", u"\u203C"};

// The word's glyph clusters with their advances and right bearings, from the glyphs against the
// font's own glyph for each character: one of them is the character's, any other a ligature
// that ends before the next one matching. False where the glyphs do not follow the characters.
bool measureClusters(MeasuredWord &word, QStringView text, const QTextLine &line, int start,
                     const WordWidthCache &cache, const QTextOption &option,
                     const QFont &shapingFont)
{
    const int length = int(text.size());
    const QList<QGlyphRun> runs = line.glyphRuns(start, length);
    if (runs.size() != 1)
        return false;
    const QRawFont raw = runs[0].rawFont();
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<quint32> own = raw.glyphIndexesForString(text.toString());
    if (own.size() != length || own.contains(0u))
        return false;
    word.advances.assign(std::size_t(length), 0);
    word.rightBearings.assign(std::size_t(length), 0);
    Fixed x = fixedX(line, start);
    qsizetype g = 0;
    for (int i = 0; i < length;) {
        if (g >= glyphs.size())
            return false;
        int size = 1;
        Fixed bearing = 0;
        if (glyphs[g] == own[i]) {
            bearing = cache.rightBearing(cache.characterIndex(text[i].unicode()));
        } else {
            if (g + 1 == glyphs.size()) {
                size = length - i;
            } else {
                size = 2;
                while (i + size < length && own[i + size] != glyphs[g + 1])
                    ++size;
                if (i + size >= length)
                    return false;
            }
            bearing =
                lastGlyphBearing(text.first(i + size).toString(), option, shapingFont, glyphs[g]);
            if (bearing > 0)
                return false;
        }
        if (i > 0)
            word.clusterStarts.push_back(std::uint16_t(i));
        const Fixed next = fixedX(line, start + i + size);
        word.advances[std::size_t(i)] = std::int32_t(next - x);
        for (int k = i; k < i + size; ++k)
            word.rightBearings[std::size_t(k)] = std::int32_t(bearing);
        x = next;
        i += size;
        ++g;
    }
    return g == glyphs.size();
}

// The clusters before which a line may break, the word standing at `start` in `whole`.
void findBreaks(MeasuredWord &word, const QString &whole, int start)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, whole);
    // Qt looks for a break only after a whole cluster.
    for (const std::uint16_t i : word.clusterStarts) {
        finder.setPosition(start + i);
        if (finder.isAtBoundary())
            word.breaks.push_back(i);
    }
}

// Whether what the word begins and ends with takes the break at the white space beside it away.
void findBreaksTakenAway(MeasuredWord &word, const QString &wordText, WordSide before,
                         WordSide after, bool latin)
{
    const QString plain(latin ? QChar(u'a') : QChar(u'0'));
    if (before != WordSide::Edge) {
        const QChar space = before == WordSide::Tab ? QChar(u'\t') : QChar(u' ');
        word.startTakesBreak = !breaksAfterWhiteSpace(plain, space, wordText);
        for (const char16_t *neighbour : kPairingNeighbours)
            word.startMeetsNeighbour =
                word.startMeetsNeighbour ||
                breaksAfterWhiteSpace(QString::fromUtf16(neighbour), space, wordText) !=
                    breaksAfterWhiteSpace(QString::fromUtf16(neighbour), space, plain);
    }
    if (after != WordSide::Edge) {
        const QChar space = after == WordSide::Tab ? QChar(u'\t') : QChar(u' ');
        word.endTakesBreak = !breaksAfterWhiteSpace(wordText, space, plain);
        for (const char16_t *neighbour : kPairingNeighbours)
            word.endMeetsNeighbour =
                word.endMeetsNeighbour ||
                breaksAfterWhiteSpace(wordText, space, QString::fromUtf16(neighbour)) !=
                    breaksAfterWhiteSpace(plain, space, QString::fromUtf16(neighbour));
    }
}

// The pieces between the word's breaks, from its clusters' advances and bearings.
void sumPieces(MeasuredWord &word, std::size_t length)
{
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= word.breaks.size(); ++at) {
        const std::size_t end = at < word.breaks.size() ? word.breaks[at] : length;
        MeasuredWord::Piece piece;
        for (std::size_t i = begin; i < end; ++i)
            piece.advance += word.advances[i];
        piece.rightBearing = word.rightBearings[end - 1];
        word.pieces.push_back(piece);
        begin = end;
    }
}

std::atomic<std::uint64_t> nextCacheId{1};
// Each thread's own table in front of the shared one; a word is looked up there without a lock.
constexpr std::size_t kMostWordsPerThread = 1 << 14;

std::uint8_t contextOf(WordSide before, WordSide after, bool latin)
{
    return std::uint8_t(int(before) | int(after) << 2 | int(latin) << 4);
}

// Cheap and good enough for telling some ten thousand words apart in a table of their own.
std::uint64_t wordHash(std::uint64_t textHash, std::uint8_t context)
{
    const std::uint64_t hash = (textHash ^ context) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

} // namespace

std::size_t WordWidthCache::KeyHash::operator()(const Key &key) const noexcept
{
    return qHash(QStringView(key.text)) ^ (std::size_t(key.context) * 0x9E3779B97F4A7C15ull);
}

std::shared_ptr<WordWidthCache> WordWidthCache::forFont(const QFont &font,
                                                        const QTextOption &option)
{
    if (font.capitalization() != QFont::MixedCase)
        return nullptr;
    static std::mutex mutex;
    static std::list<std::shared_ptr<WordWidthCache>> kept;
    const std::lock_guard lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if ((*it)->font_ == font &&
            (*it)->measuringOption_.useDesignMetrics() == option.useDesignMetrics()) {
            kept.splice(kept.begin(), kept, it);
            return kept.front();
        }
    kept.push_front(std::shared_ptr<WordWidthCache>(new WordWidthCache(font, option)));
    if (kept.size() > kFontsKept)
        kept.pop_back();
    return kept.front();
}

WordWidthCache::WordWidthCache(const QFont &font, const QTextOption &option)
    : id_(nextCacheId++), font_(font), rightBearings_(256, 0)
{
    measuringOption_.setUseDesignMetrics(option.useDesignMetrics());
    measuringOption_.setWrapMode(QTextOption::NoWrap);
    QFont own;
    own.fromString(font.toString());
    // Characters the font lacks come from another font, with bearings of their own.
    const QRawFont raw = QRawFont::fromFont(own);
    const QFontMetricsF metrics(own);
    for (int slot = 0; slot < 256; ++slot) {
        const char16_t c = characterOfSlot(slot);
        if (windows1252Slot(c) != slot || !raw.supportsCharacter(QChar(c))) {
            rightBearings_[std::size_t(slot)] = 1; // marks the slot unusable
            continue;
        }
        rightBearings_[std::size_t(slot)] =
            std::min<Fixed>(toFixed(metrics.rightBearing(QChar(c))), 0);
        latin_[std::size_t(slot)] = QChar(c).script() == QChar::Script_Latin;
    }
    for (char16_t c = 0; c < 0x100; ++c) {
        latin1Index_[c] = std::int16_t(otherIndex(c));
        latin1Class_[c] = std::int16_t(
            latin1Index_[c] < 0
                ? -1
                : latin1Index_[c] | (latin_[std::size_t(latin1Index_[c])] ? 0x100 : 0));
    }
    minimumRightBearing_ = std::min<Fixed>(toFixed(metrics.minRightBearing()), 0);
    for (const bool latin : {false, true}) {
        const QString text = QString(latin ? u'a' : u'0') + QStringLiteral("   ");
        QTextLayout layout(text, own);
        layout.setTextOption(measuringOption_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        spaceBeforeSpace_[latin] = fixedX(line, 3) - fixedX(line, 2);
        spaceAtEnd_[latin] = fixedX(line, 4) - fixedX(line, 3);
    }
    // A tab from the line's start reaches the first stop, which Qt scales by the font's
    // resolution; a stop of 64 pixels shows the scale in Qt's fixed point.
    QTextLayout tab(QStringLiteral("\t"), own);
    QTextOption tabOption = measuringOption_;
    tabOption.setTabStopDistance(64);
    tab.setTextOption(tabOption);
    tab.beginLayout();
    QTextLine line = tab.createLine();
    line.setLineWidth(1e6);
    tab.endLayout();
    dpiScale_ = fixedX(line, 1) / 64;
}

Fixed WordWidthCache::tabStop(const QTextOption &option) const
{
    Fixed stop = toFixed(option.tabStopDistance());
    if (stop <= 0)
        stop = Fixed(80) * 64;
    return (stop * dpiScale_ + 32) >> 6;
}

int WordWidthCache::otherIndex(char16_t character) const
{
    const int slot = windows1252Slot(character);
    return slot < 0 || rightBearings_[std::size_t(slot)] > 0 ? -1 : slot;
}

const MeasuredWord *WordWidthCache::word(QStringView text, WordSide before, WordSide after,
                                         bool latin, const QFont &shapingFont)
{
    std::uint64_t textHash = kHashStart;
    for (const QChar c : text)
        textHash = hashStep(textHash, c.unicode());
    return word(text, textHash, before, after, latin, shapingFont);
}

const MeasuredWord *WordWidthCache::beingMeasured()
{
    static const MeasuredWord mark;
    return &mark;
}

const MeasuredWord *WordWidthCache::word(QStringView text, std::uint64_t textHash, WordSide before,
                                         WordSide after, bool latin, const QFont &shapingFont,
                                         bool wait)
{
    const std::uint8_t context = contextOf(before, after, latin);
    const std::uint64_t hash = wordHash(textHash, context);
    // The counting threads all look up the same few hundred words: a shared table, even in
    // shards, would have them queue on its locks. Each has a table of its own in front of it,
    // open addressing on the hash, the words' own text telling them apart; it grows with the
    // words, so that the few of prose stay in the nearest cache.
    // A short word's text is in the slot itself: telling words apart reads nothing else.
    static constexpr std::size_t kInline = 19;
    struct Slot {
        std::uint64_t hash = 0;
        const MeasuredWord *word = nullptr;
        std::uint8_t length = 0;
        std::uint8_t context = 0;
        char16_t text[kInline] = {};
    };
    struct Local {
        std::uint64_t cache = 0;
        std::size_t used = 0;
        std::vector<Slot> table;
    };
    thread_local Local local;
    constexpr std::size_t kFewestSlots = 256;
    if (local.cache != id_ || local.used >= kMostWordsPerThread) {
        local.table.assign(kFewestSlots, Slot{});
        local.used = 0;
        local.cache = id_;
    }
    std::size_t mask = local.table.size() - 1;
    std::size_t slot = std::size_t(hash) & mask;
    for (; local.table[slot].word; slot = (slot + 1) & mask) {
        const Slot &known = local.table[slot];
        if (known.hash != hash || known.context != context)
            continue;
        if (text.size() <= qsizetype(kInline)
                ? known.length == text.size() &&
                      std::char_traits<char16_t>::compare(known.text, text.utf16(),
                                                          std::size_t(text.size())) == 0
                : known.word->text.size() == std::size_t(text.size()) &&
                      std::char_traits<char16_t>::compare(known.word->text.data(), text.utf16(),
                                                          std::size_t(text.size())) == 0)
            return known.word;
    }
    Key key{QString::fromRawData(text.data(), text.size()), context};
    const MeasuredWord *word =
        sharedWord(key, KeyHash{}(key), text, before, after, latin, shapingFont, wait);
    if (!word || word == beingMeasured())
        return word;
    if (2 * (local.used + 1) > local.table.size()) {
        std::vector<Slot> old(2 * local.table.size());
        old.swap(local.table);
        mask = local.table.size() - 1;
        for (const Slot &kept : old)
            if (kept.word) {
                std::size_t at = std::size_t(kept.hash) & mask;
                while (local.table[at].word)
                    at = (at + 1) & mask;
                local.table[at] = kept;
            }
        slot = std::size_t(hash) & mask;
        while (local.table[slot].word)
            slot = (slot + 1) & mask;
    }
    Slot &made = local.table[slot];
    made.hash = hash;
    made.word = word;
    made.context = context;
    made.length = text.size() <= qsizetype(kInline) ? std::uint8_t(text.size()) : 0;
    if (text.size() <= qsizetype(kInline))
        std::copy(text.utf16(), text.utf16() + text.size(), made.text);
    ++local.used;
    return word;
}

const MeasuredWord *WordWidthCache::sharedWord(Key &key, std::size_t hash, QStringView text,
                                               WordSide before, WordSide after, bool latin,
                                               const QFont &shapingFont, bool wait)
{
    Shard &shard = shards_[hash % kShards];
    std::unique_lock lock(shard.mutex);
    for (auto found = shard.words.find(key); found != shard.words.end();
         found = shard.words.find(key)) {
        // Being measured by another thread: the counting threads all meet the same words at
        // first, and each measured once is shared out among them. Looked up again after the
        // wait, since a measuring that failed takes its word out.
        if (found->second->ready)
            return found->second.get();
        if (!wait)
            return beingMeasured();
        shard.measured.wait(lock);
    }
    if (size_.load(std::memory_order_relaxed) >= kMostWords || text.size() > kLongestWord)
        return nullptr;
    ++size_;
    MeasuredWord *word =
        shard.words.try_emplace(Key{text.toString(), key.context}, std::make_unique<MeasuredWord>())
            .first->second.get();
    lock.unlock();
    // Measured outside the lock.
    MeasuredWord measured;
    try {
        measured = measure(text, before, after, latin, shapingFont);
    } catch (...) {
        lock.lock();
        shard.words.erase(key);
        --size_;
        lock.unlock();
        shard.measured.notify_all();
        throw;
    }
    measured.text.assign(text.utf16(), std::size_t(text.size()));
    measured.context = key.context;
    measured.ready = true;
    lock.lock();
    *word = std::move(measured);
    lock.unlock();
    shard.measured.notify_all();
    return word;
}

MeasuredWord WordWidthCache::measure(QStringView text, WordSide before, WordSide after, bool latin,
                                     const QFont &shapingFont) const
{
    MeasuredWord word;
    const QString prefix = sideText(before, latin, true);
    const QString whole = prefix + text.toString() + sideText(after, latin, false);
    const int start = int(prefix.size());

    QTextLayout layout(whole, shapingFont);
    const QTextLine line = unboundedLine(layout, measuringOption_);
    if (!measureClusters(word, text, line, start, *this, measuringOption_, shapingFont))
        return word;
    if (before == WordSide::Space)
        word.spaceBefore = fixedX(line, start) - fixedX(line, start - 1);
    findBreaks(word, whole, start);
    findBreaksTakenAway(word, text.toString(), before, after, latin);
    sumPieces(word, std::size_t(text.size()));
    word.usable = true;
    return word;
}
