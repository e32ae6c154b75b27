#include "platform/qtinternals/QtTextAnalysis.h"

#include "platform/qtinternals/QtInternals.h"
#include "platform/qtinternals/QtKeptGlyphs.h"
// The text engine's items and character analysis, and the document's pieces for their formats;
// Qt's own headers, of the Qt the program is built with.
#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cstring>

namespace qtinternals {

namespace {

constexpr int kItemLength = kShapedItemLength;
// What Qt's line breaking looks at beyond a character, and more.
constexpr int kContext = 16;
// How far to look for a place where the analysis starts afresh before falling back to all.
constexpr int kSearch = 64 * 1024;
// Glyphs the kept memory has room for: those of the few items a painting and the cursor shape;
// the engine moves to memory of its own for more.
constexpr int kGlyphRoom = 32 * 1024;

// As the engine asks for its layout's character analysis.
constexpr auto kAttributeOptions = QUnicodeTools::CharAttributeOptions(
    QUnicodeTools::GraphemeBreaks | QUnicodeTools::LineBreaks | QUnicodeTools::WhiteSpaces |
    QUnicodeTools::HangulLineBreakTailoring);

constexpr unsigned short kLatin = QChar::Script_Latin;
constexpr unsigned short kCommon = QChar::Script_Common;

bool asciiLetter(char16_t c)
{
    const char16_t lower = c | 0x20;
    return lower >= u'a' && lower <= u'z';
}

// Where a letter follows a space after a letter, line breaking, grapheme breaking and white
// space depend on nothing before: the analysis of a stretch begun at the first letter is that
// of the whole text from the second letter on.
bool freshStart(const QString &text, int at)
{
    return at >= 2 && at < text.size() && asciiLetter(text[at].unicode()) && text[at - 1] == u' ' &&
           asciiLetter(text[at - 2].unicode());
}

int freshStartBefore(const QString &text, int limit)
{
    for (int at = std::min(limit, int(text.size()) - 1), stop = std::max(2, limit - kSearch);
         at >= stop; --at)
        if (freshStart(text, at))
            return at;
    return -1;
}

int freshStartFrom(const QString &text, int from)
{
    for (int at = std::max(from, 2), stop = std::min(int(text.size()), from + kSearch); at < stop;
         ++at)
        if (freshStart(text, at))
            return at;
    return -1;
}

// The script a character gives its run: Latin or the common one; 0 for what the carried
// analysis does not cover (other scripts, marks, right-to-left text, separators, objects).
// Windows-1252's characters past U+0590: punctuation and signs, none of them right to left.
bool cp1252Sign(char16_t c)
{
    return (c >= 0x2013 && c <= 0x2022) || c == 0x2026 || c == 0x2030 || c == 0x2039 ||
           c == 0x203a || c == 0x20ac || c == 0x2122;
}

unsigned short plainScript(char16_t c)
{
    if (c >= 0x590 && !cp1252Sign(c))
        return 0;
    switch (QChar::script(c)) {
    case QChar::Script_Latin:
        return kLatin;
    case QChar::Script_Common:
        return kCommon;
    default:
        return 0;
    }
}

bool plainOptions(const QTextLayout &layout)
{
    const QTextOption &option = layout.textOption();
    const auto shown = QTextOption::ShowTabsAndSpaces |
                       QTextOption::ShowLineAndParagraphSeparators |
                       QTextOption::ShowDocumentTerminator;
    return !(option.flags() & shown) && option.textDirection() != Qt::RightToLeft &&
           layout.preeditAreaText().isEmpty() && layout.formats().isEmpty();
}

int formatAt(const QTextDocument &document, int position)
{
    const QTextDocumentPrivate *d = QTextDocumentPrivate::get(&document);
    const auto it = d->find(position);
    return it == d->end() ? -1 : it.value()->format;
}

QScriptItemArray itemsOf(unsigned short script, const std::vector<int> &tabs, int length,
                         const QScriptAnalysis &plain)
{
    QScriptAnalysis text = plain;
    text.script = script;
    text.flags = QScriptAnalysis::None;
    QScriptAnalysis tab = text;
    tab.flags = QScriptAnalysis::Tab;
    QScriptItemArray items;
    items.reserve(length / kItemLength + qsizetype(tabs.size()) * 2 + 2);
    int from = 0;
    const auto run = [&](int end) {
        for (; from < end; from += std::min(kItemLength, end - from))
            items.append(QScriptItem(from, text));
    };
    for (const int at : tabs) {
        run(at);
        items.append(QScriptItem(at, tab));
        from = at + 1;
    }
    run(length);
    return items;
}

QScriptAnalysis plainAnalysis()
{
    QScriptAnalysis analysis;
    std::memset(static_cast<void *>(&analysis), 0, sizeof analysis);
    return analysis;
}

bool sameItems(const QScriptItemArray &a, const QScriptItemArray &b, QString *difference)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i].position != b[i].position ||
            std::memcmp(&a[i].analysis, &b[i].analysis, sizeof(QScriptAnalysis)) != 0) {
            if (difference) {
                const auto show = [](const QScriptItemArray &items, qsizetype at) {
                    if (at >= items.size())
                        return QStringLiteral("none");
                    const QScriptAnalysis &s = items[at].analysis;
                    return QStringLiteral("at %1 script %2 flags %3 level %4 bidi %5 dir %6")
                        .arg(items[at].position)
                        .arg(s.script)
                        .arg(s.flags)
                        .arg(s.bidiLevel)
                        .arg(s.bidiFlags)
                        .arg(int(s.bidiDirection));
                };
                *difference = QStringLiteral("item %1 of %2/%3: %4, afresh %5")
                                  .arg(i)
                                  .arg(a.size())
                                  .arg(b.size())
                                  .arg(show(a, i), show(b, i));
            }
            return false;
        }
    }
    return true;
}

// Items cut elsewhere than Qt cuts them, of the analysis Qt gives the text's first item.
bool cutAlike(const QScriptItemArray &items, const QScriptItemArray &fresh, QString *difference)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int end = i + 1 < items.size() ? items[i + 1].position : INT_MAX;
        if ((i == 0 && items[i].position != 0) || end <= items[i].position ||
            (end != INT_MAX && end - items[i].position > kItemLength) || fresh.isEmpty() ||
            std::memcmp(&items[i].analysis, &fresh.first().analysis, sizeof(QScriptAnalysis)) !=
                0) {
            if (difference)
                *difference = QStringLiteral("item %1 at %2 is cut or analysed otherwise")
                                  .arg(i)
                                  .arg(items[i].position);
            return false;
        }
    }
    return true;
}

// The kept memory laid out in words as the engine lays out its own: the characters' analysis,
// their glyph clusters, then the glyphs.
struct KeptMemory {
    explicit KeptMemory(std::size_t characters)
        : analysis(wordsFor(sizeof(QCharAttributes) * characters)),
          clusters(wordsFor(sizeof(unsigned short) * characters)),
          glyphs(wordsFor(std::size_t(QGlyphLayout::SpaceNeeded) * kGlyphRoom))
    {
    }
    static std::size_t wordsFor(std::size_t bytes) { return bytes / sizeof(void *) + 1; }
    std::size_t words() const { return analysis + clusters + glyphs; }

    std::size_t analysis;
    std::size_t clusters;
    std::size_t glyphs;
};

// Set on the paragraph given the kept memory: Qt deletes it with the paragraph's layout.
class HolderMark : public QTextBlockUserData {
public:
    HolderMark() : gone_(std::make_shared<bool>(false)) {}
    ~HolderMark() override { *gone_ = true; }
    const std::shared_ptr<bool> &gone() const { return gone_; }

private:
    std::shared_ptr<bool> gone_;
};

// A mark on the paragraph tells when its layout is gone; only a paragraph without other user
// data takes one.
HolderMark *markOn(const QTextBlock &block)
{
    auto *mark = dynamic_cast<HolderMark *>(block.userData());
    if (!mark && !block.userData()) {
        mark = new HolderMark;
        QTextBlock(block).setUserData(mark);
    }
    return mark;
}

} // namespace

CarriedAnalysis::CarriedAnalysis() = default;

CarriedAnalysis::~CarriedAnalysis()
{
    takeMemoryBack();
}

bool CarriedAnalysis::keepsGlyphsInQtMemory() const
{
    return glyphs_ && glyphs_->keepsQtMemory();
}

bool CarriedAnalysis::laidOutAnewByQt(const QTextBlock &block) const
{
    if (!glyphs_ || !holdsFor(block))
        return false;
    const QTextEngine *engine = block.layout()->engine();
    const QTextEngine::LayoutData *data = engine->layoutData;
    return data && data != heldBy_ && !data->memory_on_stack && engine->lines.size() == 1 &&
           !data->items.isEmpty() && data->items.last().num_glyphs > 0;
}

bool CarriedAnalysis::keptLinesCleared() const
{
    return glyphs_ && holderGone_ && !*holderGone_ && holder_.layout()->lineCount() == 0;
}

void CarriedAnalysis::layOutLine(const QTextBlock &block, qreal x, qreal width)
{
    if (glyphs_ && heldBy_ && block == holder_)
        glyphs_->layOut(*block.layout()->engine(), QFixed::fromReal(x),
                        QFixed::fromReal(std::clamp(width, 0.0, qreal(QFIXED_MAX))));
}

void CarriedAnalysis::takeMemoryBack()
{
    if (holderGone_ && !*holderGone_) {
        QTextEngine *engine = holder_.layout()->engine();
        const QTextEngine::LayoutData *data = engine->layoutData;
        if (data && ((heldBy_ && data == heldBy_ && data->memory == memory_.data()) ||
                     (glyphs_ && glyphs_->keepsMemoryOf(*data))))
            engine->invalidate();
    }
    heldBy_ = nullptr;
}

void CarriedAnalysis::clear()
{
    takeMemoryBack();
    glyphs_.reset();
    memory_ = {};
    text_ = QString();
    blockNumber_ = -1;
    length_ = -1;
    tabs_.clear();
    attributes_.clear();
    attributes_.shrink_to_fit();
}

bool CarriedAnalysis::holdsFor(const QTextBlock &block) const
{
    // A new font for the whole text gives its characters a new format.
    return holds() && block.isValid() && block.blockNumber() == blockNumber_ &&
           block.length() - 1 == length_ &&
           formatAt(*block.document(), block.position()) == format_;
}

bool CarriedAnalysis::take(const QTextBlock &block, bool laidOut)
{
    clear();
    QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!canReadTextPieces() || !layout || !plainOptions(*layout))
        return false;
    QTextEngine *engine = layout->engine();
    engine->itemize();
    const QCharAttributes *attributes = engine->attributes();
    const QTextEngine::LayoutData *data = engine->layoutData;
    if (!attributes || !data || data->items.isEmpty() || data->string.size() != block.length() - 1)
        return false;
    const QScriptItemArray &items = data->items;
    script_ = items.first().analysis.script;
    if (script_ != kLatin && script_ != kCommon)
        return false;
    for (const QScriptItem &item : items)
        if (item.analysis.flags == QScriptAnalysis::Tab)
            tabs_.push_back(item.position);
    const int length = int(data->string.size());
    if (!sameItems(items, itemsOf(script_, tabs_, length, plainAnalysis()), nullptr)) {
        tabs_.clear();
        return false;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(attributes);
    // Room for what the edits bring in, made now: growing by the whole paragraph's size, or
    // memory new to the process, would cost the first keys as much as Qt's own analysis.
    const std::size_t room = std::size_t(length) + std::size_t(length) / 16 + 4096;
    attributes_.reserve(room);
    attributes_.assign(bytes, bytes + length);
    text_ = data->string;
    text_.reserve(qsizetype(room));
    memory_.resize(KeptMemory(room).words());
    format_ = formatAt(*block.document(), block.position());
    blockNumber_ = block.blockNumber();
    length_ = length;
    if (laidOut && layout->textOption().wrapMode() == QTextOption::NoWrap && tabs_.empty()) {
        // Qt's own memory is taken over only where a mark tells when the paragraph is gone.
        HolderMark *mark = markOn(block);
        glyphs_ = KeptGlyphs::take(*engine, length, mark != nullptr);
        if (glyphs_ && mark) {
            holderGone_ = mark->gone();
            holder_ = block;
        }
    }
    return true;
}

bool CarriedAnalysis::carryOver(const QTextBlock &block, int position, int removed, int added)
{
    const int length = block.isValid() ? block.length() - 1 : -1;
    QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!holds() || !layout || block.blockNumber() != blockNumber_ ||
        length_ != length - added + removed || position < 0 || position + added > length ||
        !plainOptions(*layout)) {
        clear();
        return false;
    }
    QTextEngine *engine = layout->engine();
    // Worked out already since the edit: taken as Qt made it.
    if (engine->layoutData &&
        (!engine->layoutData->items.isEmpty() || engine->layoutData->haveCharAttributes))
        return take(block);
    // The new characters and those on either side in the paragraph's one format.
    const QTextDocument &document = *block.document();
    for (const int at : {position - 1, position, position + added - 1, position + added})
        if (at >= 0 && at < length && formatAt(document, block.position() + at) != format_) {
            clear();
            return false;
        }
    // The layout that held the kept memory went with the edit: the memory is free again.
    heldBy_ = nullptr;
    QTextCursor brought(block);
    brought.setPosition(block.position() + position);
    brought.setPosition(block.position() + position + added, QTextCursor::KeepAnchor);
    if (engine->layoutData) {
        clear();
        return false;
    }
    text_.replace(position, removed, brought.selectedText());
    const unsigned short script = script_;
    if (text_.size() != length || !bringUpToDate(text_, position, removed, added)) {
        clear();
        return false;
    }
    // A new script for the paragraph would shape every item anew.
    if (glyphs_ && (script_ != script || !tabs_.empty() ||
                    layout->textOption().wrapMode() != QTextOption::NoWrap ||
                    !glyphs_->carryOver(text_, position, removed, added)))
        glyphs_.reset();
    give(block);
    return true;
}

bool CarriedAnalysis::bringUpToDate(const QString &text, int position, int removed, int added)
{
    const int length = int(text.size());
    bool letterIn = false;
    for (int i = position; i < position + added; ++i) {
        const unsigned short script = plainScript(text[i].unicode());
        if (script == 0)
            return false;
        letterIn = letterIn || script == kLatin;
    }
    if (letterIn) {
        script_ = kLatin;
    } else if (removed > 0 && script_ == kLatin) {
        const auto letter = std::find_if(
            text.begin(), text.end(), [](QChar c) { return plainScript(c.unicode()) == kLatin; });
        if (letter == text.end())
            script_ = kCommon;
    }

    const int shift = added - removed;
    auto first = std::lower_bound(tabs_.begin(), tabs_.end(), position);
    first = tabs_.erase(first, std::lower_bound(first, tabs_.end(), position + removed));
    for (auto it = first; it != tabs_.end(); ++it)
        *it += shift;
    std::vector<int> newTabs;
    for (int i = position; i < position + added; ++i)
        if (text[i] == u'\t')
            newTabs.push_back(i);
    tabs_.insert(first, newTabs.begin(), newTabs.end());

    attributes_.erase(attributes_.begin() + position, attributes_.begin() + position + removed);
    attributes_.insert(attributes_.begin() + position, std::size_t(added), 0);
    // Analysed again: from a fresh start before the edit to one after it, with the characters
    // line breaking looks ahead at; from the text's start or to its end where there is none.
    const int start = freshStartBefore(text, position - kContext);
    const int from = start < 0 ? 0 : start - 2;
    const int keepFrom = start < 0 ? 0 : start;
    const int end = freshStartFrom(text, position + added + kContext);
    const int to = end < 0 ? length : std::min(length, end + kContext);
    const int keepTo = end < 0 ? length : end + 1;
    // Qt's analysis writes one past the last character too.
    std::vector<QCharAttributes> fresh(std::size_t(to - from) + 1);
    const QUnicodeTools::ScriptItem item{0, QChar::Script(script_)};
    QUnicodeTools::initCharAttributes(QStringView(text).mid(from, to - from), &item, 1,
                                      fresh.data(), kAttributeOptions);
    std::memcpy(attributes_.data() + keepFrom, fresh.data() + (keepFrom - from),
                std::size_t(keepTo - keepFrom));
    length_ = length;
    return true;
}

void CarriedAnalysis::give(const QTextBlock &block)
{
    QTextEngine *engine = block.layout()->engine();
    auto data = std::make_unique<QTextEngine::LayoutData>();
    data->string = text_;
    data->items = itemsOf(script_, tabs_, length_, plainAnalysis());
    // Without a mark the layout gets memory of its own.
    HolderMark *mark = markOn(block);
    if (!mark) {
        // Glyphs kept here must not be left to a layout that may outlive this.
        glyphs_.reset();
        memory_ = {};
        if (!data->reallocate(std::min(length_ + 1, kGlyphRoom)))
            return;
        std::memcpy(data->memory, attributes_.data(), attributes_.size());
    } else {
        // Marked as not the engine's, the kept memory is neither freed nor grown in place by it.
        const KeptMemory kept{std::size_t(length_)};
        if (memory_.size() < kept.words())
            memory_.resize(kept.words() + kept.words() / 16);
        std::memcpy(memory_.data(), attributes_.data(), attributes_.size());
        data->memory = memory_.data();
        data->memory_on_stack = true;
        data->allocated = RoomCount(kept.words());
        data->available_glyphs = kGlyphRoom;
        data->logClustersPtr = reinterpret_cast<unsigned short *>(memory_.data() + kept.analysis);
        data->glyphLayout = QGlyphLayout(
            reinterpret_cast<char *>(memory_.data() + kept.analysis + kept.clusters), kGlyphRoom);
        data->glyphLayout.clear();
        holderGone_ = mark->gone();
        holder_ = block;
        heldBy_ = data.get();
    }
    data->haveCharAttributes = true;
    if (glyphs_)
        glyphs_->handTo(*data);
    engine->layoutData = data.release();
    if (glyphs_ && !glyphs_->shapeCut(*engine)) {
        engine->invalidate();
        heldBy_ = nullptr;
        glyphs_.reset();
        give(block);
    }
}

bool CarriedAnalysis::sameAsFresh(const QTextBlock &block, QString *difference)
{
    QTextLayout *layout = block.layout();
    QTextEngine *engine = layout->engine();
    engine->itemize();
    const QCharAttributes *attributes = engine->attributes();
    if (engine->layoutData->string != block.text()) {
        if (difference)
            *difference = QStringLiteral("the layout's text is not the paragraph's");
        return false;
    }
    QTextLayout fresh(block.text(), block.document()->defaultFont());
    fresh.setTextOption(layout->textOption());
    QTextEngine *freshEngine = fresh.engine();
    freshEngine->itemize();
    const QCharAttributes *freshAttributes = freshEngine->attributes();
    // Glyphs kept for one line come in items cut where they move with the text.
    const QScriptItemArray &items = engine->layoutData->items;
    const bool oneLine =
        layout->textOption().wrapMode() == QTextOption::NoWrap && engine->lines.size() == 1 &&
        !items.isEmpty() && std::all_of(items.begin(), items.end(), [](const QScriptItem &item) {
            return item.num_glyphs > 0 && item.analysis.flags == QScriptAnalysis::None;
        });
    if (!sameItems(items, freshEngine->layoutData->items, difference) &&
        (!oneLine || !cutAlike(items, freshEngine->layoutData->items, difference)))
        return false;
    const qsizetype length = freshEngine->layoutData->string.size();
    for (qsizetype i = 0; i < length; ++i)
        if (std::memcmp(attributes + i, freshAttributes + i, 1) != 0) {
            if (difference)
                *difference = QStringLiteral("character analysis at %1 of %2: %3, afresh %4")
                                  .arg(i)
                                  .arg(length)
                                  .arg(*reinterpret_cast<const uchar *>(attributes + i))
                                  .arg(*reinterpret_cast<const uchar *>(freshAttributes + i));
            return false;
        }
    return !oneLine || KeptGlyphs::sameAsShapedAfresh(*engine, difference);
}

} // namespace qtinternals
