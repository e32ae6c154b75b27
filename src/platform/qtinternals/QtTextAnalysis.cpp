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

bool sameItems(const QScriptItemArray &a, const QScriptItemArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position ||
            std::memcmp(&a[i].analysis, &b[i].analysis, sizeof(QScriptAnalysis)) != 0)
            return false;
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

// Set on the paragraph lent the kept memory: Qt deletes it with the paragraph's layout.
class GoneMark : public QTextBlockUserData {
public:
    GoneMark() : gone_(std::make_shared<bool>(false)) {}
    ~GoneMark() override { *gone_ = true; }
    const std::shared_ptr<bool> &gone() const { return gone_; }

private:
    std::shared_ptr<bool> gone_;
};

// A mark on the paragraph tells when its layout is gone; only a paragraph without other user
// data takes one.
GoneMark *markOn(const QTextBlock &block)
{
    auto *mark = dynamic_cast<GoneMark *>(block.userData());
    if (!mark && !block.userData()) {
        mark = new GoneMark;
        QTextBlock(block).setUserData(mark);
    }
    return mark;
}

} // namespace

CarriedAnalysis::CarriedAnalysis() = default;

CarriedAnalysis::~CarriedAnalysis()
{
    reclaimMemory();
}

bool CarriedAnalysis::laidOutAnewByQt(const QTextBlock &block) const
{
    if (!glyphs_ || !holdsFor(block))
        return false;
    const QTextEngine *engine = block.layout()->engine();
    const QTextEngine::LayoutData *data = engine->layoutData;
    return data && data != dataHoldingMemory_ && !data->memory_on_stack &&
           engine->lines.size() == 1 && !data->items.isEmpty() && data->items.last().num_glyphs > 0;
}

bool CarriedAnalysis::keptLinesCleared() const
{
    return glyphs_ && blockHoldingMemoryGone_ && !*blockHoldingMemoryGone_ &&
           blockHoldingMemory_.layout()->lineCount() == 0;
}

void CarriedAnalysis::layOutLine(const QTextBlock &block, qreal x, qreal width)
{
    if (glyphs_ && dataHoldingMemory_ && block == blockHoldingMemory_)
        glyphs_->layOut(*block.layout()->engine(), QFixed::fromReal(x),
                        QFixed::fromReal(std::clamp(width, 0.0, qreal(QFIXED_MAX))));
}

void CarriedAnalysis::reclaimMemory()
{
    if (blockHoldingMemoryGone_ && !*blockHoldingMemoryGone_) {
        QTextEngine *engine = blockHoldingMemory_.layout()->engine();
        const QTextEngine::LayoutData *data = engine->layoutData;
        if (data &&
            ((dataHoldingMemory_ && data == dataHoldingMemory_ && data->memory == memory_.data()) ||
             (glyphs_ && glyphs_->keepsMemoryOf(*data))))
            engine->invalidate();
    }
    dataHoldingMemory_ = nullptr;
}

void CarriedAnalysis::clear()
{
    reclaimMemory();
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

bool CarriedAnalysis::copyFromLayout(const QTextBlock &block, bool laidOut)
{
    return copy(block, laidOut, false);
}

bool CarriedAnalysis::lentTo(const QTextBlock &block) const
{
    return holdsFor(block) && dataHoldingMemory_ && block == blockHoldingMemory_ &&
           blockHoldingMemoryGone_ && !*blockHoldingMemoryGone_ &&
           block.layout()->engine()->layoutData == dataHoldingMemory_ &&
           block.layout()->engine()->layoutData->memory == memory_.data();
}

bool CarriedAnalysis::analysedByQt(const QTextBlock &block)
{
    const QTextEngine::LayoutData *data =
        block.isValid() && canReadTextPieces() ? block.layout()->engine()->layoutData : nullptr;
    return data && data->haveCharAttributes && !data->items.isEmpty();
}

bool CarriedAnalysis::lendToLayout(const QTextBlock &block)
{
    QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!canReadTextPieces() || !layout || !plainOptions(*layout) ||
        layout->textOption().wrapMode() == QTextOption::NoWrap) {
        clear();
        return false;
    }
    // A layout that does not cache would drop what it is lent at its next painting.
    layout->setCacheEnabled(true);
    if (lentTo(block))
        return true;
    QTextEngine *engine = layout->engine();
    if (engine->layoutData && engine->layoutData->layoutState == QTextEngine::InLayout)
        return false;
    // Glyphs kept for one line are not those of wrapped lines.
    if (!holdsFor(block) || glyphs_)
        return copy(block, false, true);
    // Held already: Qt's own data, if any, is the same analysis with glyphs beside it.
    reclaimMemory();
    engine->freeMemory();
    installInLayout(block);
    return true;
}

bool CarriedAnalysis::copy(const QTextBlock &block, bool laidOut, bool giveUpQtData)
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
    if (!sameItems(items, itemsOf(script_, tabs_, length, plainAnalysis()))) {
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
    if (giveUpQtData)
        engine->freeMemory();
    text_.reserve(qsizetype(room));
    memory_.resize(KeptMemory(room).words());
    format_ = formatAt(*block.document(), block.position());
    blockNumber_ = block.blockNumber();
    length_ = length;
    if (laidOut && layout->textOption().wrapMode() == QTextOption::NoWrap && tabs_.empty()) {
        // Qt's own memory is taken over only where a mark tells when the paragraph is gone.
        GoneMark *mark = markOn(block);
        glyphs_ = KeptGlyphs::fromOneLine(*engine, length, mark != nullptr);
        if (glyphs_ && mark) {
            blockHoldingMemoryGone_ = mark->gone();
            blockHoldingMemory_ = block;
        }
    }
    if (giveUpQtData)
        installInLayout(block);
    return true;
}

bool CarriedAnalysis::applyEdit(const QTextBlock &block, int position, int removed, int added)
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
    // Worked out already since the edit: copied as Qt made it.
    if (engine->layoutData &&
        (!engine->layoutData->items.isEmpty() || engine->layoutData->haveCharAttributes))
        return copyFromLayout(block);
    // The new characters and those on either side in the paragraph's one format.
    const QTextDocument &document = *block.document();
    for (const int at : {position - 1, position, position + added - 1, position + added})
        if (at >= 0 && at < length && formatAt(document, block.position() + at) != format_) {
            clear();
            return false;
        }
    // The layout that held the kept memory went with the edit: the memory is free again.
    dataHoldingMemory_ = nullptr;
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
                    !glyphs_->recutAroundEdit(text_, position, removed, added)))
        glyphs_.reset();
    installInLayout(block);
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

void CarriedAnalysis::installInLayout(const QTextBlock &block)
{
    QTextEngine *engine = block.layout()->engine();
    auto data = std::make_unique<QTextEngine::LayoutData>();
    data->string = text_;
    data->items = itemsOf(script_, tabs_, length_, plainAnalysis());
    // Without a mark the layout gets memory of its own.
    GoneMark *mark = markOn(block);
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
        blockHoldingMemoryGone_ = mark->gone();
        blockHoldingMemory_ = block;
        dataHoldingMemory_ = data.get();
    }
    data->haveCharAttributes = true;
    if (glyphs_)
        glyphs_->fillLayoutData(*data);
    engine->layoutData = data.release();
    if (glyphs_ && !glyphs_->shapeRecutItems(*engine)) {
        engine->invalidate();
        dataHoldingMemory_ = nullptr;
        glyphs_.reset();
        installInLayout(block);
    }
}

} // namespace qtinternals
