// A paragraph's script items and character analysis carried over a series of edits against
// what Qt works out afresh after each: any Windows-1252 paragraph, any edits. Where the carrying
// declines, the analysis is taken anew, as the editor's layout does.
#include "FuzzCheck.h"
#include "document/Cp1252.h"
#include "platform/app/QtTextAnalysis.h"
#include "support/QuietLayout.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

// One byte gives the paragraph's length (times 16, repeated to it); then the paragraph's bytes;
// then edits of four bytes each (position, position, removed, added) and the added bytes.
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
    if (!analysis.take(document.firstBlock()))
        return 0;
    bool carried = false;
    QObject::connect(
        &document, &QTextDocument::contentsChange, [&](int from, int removed, int added) {
            const QTextBlock block = document.findBlock(from);
            carried = analysis.carryOver(block, from - block.position(), removed, added);
            if (!carried)
                analysis.take(block);
        });
    for (std::size_t at = 1 + own; at + 4 <= size;) {
        const int length = document.characterCount() - 1;
        const int position = (data[at] | data[at + 1] << 8) % (length + 1);
        const int removed = std::min(length - position, int(data[at + 2] % 32));
        const std::size_t addedBytes = std::min<std::size_t>(data[at + 3] % 16, size - at - 4);
        QString added = fromCp1252(data + at + 4, addedBytes);
        added.replace(u'\n', u' ').replace(u'\r', u' ');
        at += 4 + addedBytes;
        if (removed == 0 && added.isEmpty())
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(added);
        FUZZ_REQUIRE(qtinternals::CarriedAnalysis::sameAsFresh(document.firstBlock()));
    }
    return 0;
}
