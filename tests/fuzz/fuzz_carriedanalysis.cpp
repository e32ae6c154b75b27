// A paragraph's script items and character analysis carried over a series of edits against
// what Qt works out afresh after each: any Windows-1252 paragraph, any edits. Where the carrying
// declines, the analysis is taken anew, as the editor's layout does. The same edits once more on
// the paragraph laid out as one line (word wrap off), its glyphs kept: every item's glyphs are
// then those Qt shapes for its text alone, and the line their sum. And once more on the
// paragraph laid out in wrapped lines before the first edit, its analysis lent to the layout.
#include "FuzzCheck.h"
#include "document/Cp1252.h"
#include "platform/qtinternals/QtTextAnalysis.h"
#include "support/FreshAnalysis.h"
#include "support/QuietLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

QString fromCp1252(const std::uint8_t *data, std::size_t size)
{
    const std::u16string text =
        cp1252::decode(std::string_view(reinterpret_cast<const char *>(data), size));
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

struct Edit {
    int position;
    int removed;
    QString added;
};

// Edits of four bytes each (position, position, removed, added) and the added bytes, each
// placed in the text as it is after the ones before.
template <typename Apply>
void forEachEdit(const std::uint8_t *data, std::size_t size, std::size_t at,
                 const QTextDocument &document, const Apply &apply)
{
    while (at + 4 <= size) {
        const int length = document.characterCount() - 1;
        const int position = (data[at] | data[at + 1] << 8) % (length + 1);
        const int removed = std::min(length - position, int(data[at + 2] % 32));
        const std::size_t addedBytes = std::min<std::size_t>(data[at + 3] % 16, size - at - 4);
        QString added = fromCp1252(data + at + 4, addedBytes);
        added.replace(u'\n', u' ').replace(u'\r', u' ');
        at += 4 + addedBytes;
        if (removed != 0 || !added.isEmpty())
            apply(Edit{position, removed, added});
    }
}

void replace(QTextDocument &document, const Edit &edit)
{
    QTextCursor cursor(&document);
    cursor.setPosition(edit.position);
    cursor.setPosition(edit.position + edit.removed, QTextCursor::KeepAnchor);
    cursor.insertText(edit.added);
}

// Laid out by Qt as one line, its glyphs kept by the layout, and copied.
void layOutAndCopy(QTextDocument &document, qtinternals::CarriedAnalysis &analysis)
{
    const QTextBlock block = document.firstBlock();
    block.layout()->setCacheEnabled(true);
    block.layout()->clearLayout();
    document.documentLayout()->blockBoundingRect(block);
    analysis.copyFromLayout(block, true);
}

void oneLine(const QString &text, const std::uint8_t *data, std::size_t size, std::size_t at)
{
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(text + text + text + text);
    document.setDocumentLayout(new QuietLayout(&document));
    qtinternals::CarriedAnalysis analysis;
    layOutAndCopy(document, analysis);
    if (!analysis.keepsGlyphs())
        return;
    const QTextLine line = document.firstBlock().layout()->lineAt(0);
    const qreal x = line.x();
    const qreal width = line.width();
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [&](int from, int removed, int added) {
                         const QTextBlock block = document.findBlock(from);
                         if (!analysis.applyEdit(block, from - block.position(), removed, added))
                             analysis.copyFromLayout(block);
                         else if (analysis.keepsGlyphs())
                             analysis.layOutLine(block, x, width);
                     });
    forEachEdit(data, size, at, document, [&](const Edit &edit) {
        replace(document, edit);
        // Given up, the glyphs are copied again once Qt has laid the line out, as the editor
        // does when the cursor comes back.
        if (!analysis.keepsGlyphs())
            layOutAndCopy(document, analysis);
        FUZZ_REQUIRE(analysisSameAsFresh(document.firstBlock()));
    });
}

// Laid out by Qt in lines of the given width as the editor's layout first lays out a huge
// paragraph (an open, a new width or font), its glyphs cached, and its analysis lent to the layout.
void layOutWrappedAndLend(QTextDocument &document, qtinternals::CarriedAnalysis &analysis,
                          qreal width)
{
    QTextLayout *layout = document.firstBlock().layout();
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(width);
    layout->endLayout();
    analysis.lendToLayout(document.firstBlock());
}

// The same edits on the paragraph with word wrap on, its analysis taken from the layout Qt made
// before the first edit; now and then laid out anew (a new width) and lent again.
void wrapped(const QString &text, const std::uint8_t *data, std::size_t size, std::size_t at)
{
    QTextDocument document;
    document.setPlainText(text + text);
    document.setDocumentLayout(new QuietLayout(&document));
    qtinternals::CarriedAnalysis analysis;
    const qreal width = 50 + 4 * data[0];
    layOutWrappedAndLend(document, analysis, width);
    if (!analysis.lentTo(document.firstBlock()))
        return;
    FUZZ_REQUIRE(analysisSameAsFresh(document.firstBlock()));
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [&](int from, int removed, int added) {
                         const QTextBlock block = document.findBlock(from);
                         if (!analysis.applyEdit(block, from - block.position(), removed, added))
                             analysis.copyFromLayout(block);
                     });
    forEachEdit(data, size, at, document, [&](const Edit &edit) {
        replace(document, edit);
        if (edit.removed % 4 == 3)
            layOutWrappedAndLend(document, analysis, width + edit.removed);
        FUZZ_REQUIRE(analysisSameAsFresh(document.firstBlock()));
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

// One byte gives the paragraph's length (times 16, repeated to it); then the paragraph's bytes;
// then the edits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t own = std::min<std::size_t>(size - 1, 1 + data[0] % 64);
    QString text = fromCp1252(data + 1, own);
    // Line breaks would make more paragraphs; the analysis is of one.
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    const int wanted = 16 * (1 + data[0]);
    while (text.size() < wanted)
        text += text;
    QTextDocument document;
    document.setPlainText(text);
    document.setDocumentLayout(new QuietLayout(&document));
    qtinternals::CarriedAnalysis analysis;
    if (!analysis.copyFromLayout(document.firstBlock()))
        return 0;
    bool carried = false;
    QObject::connect(
        &document, &QTextDocument::contentsChange, [&](int from, int removed, int added) {
            const QTextBlock block = document.findBlock(from);
            carried = analysis.applyEdit(block, from - block.position(), removed, added);
            if (!carried)
                analysis.copyFromLayout(block);
        });
    forEachEdit(data, size, 1 + own, document, [&](const Edit &edit) {
        replace(document, edit);
        FUZZ_REQUIRE(analysisSameAsFresh(document.firstBlock()));
    });
    oneLine(text, data, size, 1 + own);
    wrapped(text, data, size, 1 + own);
    return 0;
}
