#include "platform/editor/DocumentBytes.h"

#include "document/Cp1252.h"
#include "platform/app/QtInternals.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool isHighSurrogate(char16_t ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool isLowSurrogate(char16_t ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// Encodes pieces as if they were one text: a character split over two pieces is still one.
class Encoder {
public:
    explicit Encoder(char *out) : out_(out) {}

    void piece(std::u16string_view text)
    {
        if (pendingHigh_ && !text.empty() && isLowSurrogate(text.front()))
            text.remove_prefix(1); // its first half already stands for the whole character
        pendingHigh_ = !text.empty() && isHighSurrogate(text.back());
        std::size_t i = 0;
        while (true) {
            const std::size_t copied = cp1252::copyOwnBytes(text.substr(i), out_);
            i += copied;
            out_ += copied;
            if (i == text.size())
                return;
            if (text[i] == QChar::ParagraphSeparator) {
                *out_++ = '\r';
                *out_++ = '\n';
                ++i;
                continue;
            }
            const bool pair =
                isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
            const std::size_t length = pair ? 2 : 1;
            out_ = cp1252::encodeInto(text.substr(i, length), out_);
            i += length;
        }
    }
    char *end() const { return out_; }

private:
    char *out_;
    bool pendingHigh_ = false;
};

// The characters of the text: the document counts a last paragraph separator of its own.
std::size_t textCharacters(const QTextDocument &document)
{
    return std::size_t(document.characterCount()) - 1;
}

} // namespace

std::string documentBytes(const QTextDocument &document)
{
    // Read from Qt's own pieces, without copying the text out first, where this Qt allows it.
    if (!qtinternals::canReadTextPieces())
        return documentBytesByParagraphs(document);
    const std::size_t characterCount = textCharacters(document);
    std::string bytes(documentByteLength(document), '\0');
    Encoder encoder(bytes.data());
    std::size_t seen = 0;
    qtinternals::forEachTextPiece(document, [&](std::u16string_view text) {
        text = text.substr(0, characterCount - seen);
        seen += text.size();
        if (!text.empty())
            encoder.piece(text);
    });
    bytes.resize(std::size_t(encoder.end() - bytes.data()));
    return bytes;
}

std::size_t documentByteLength(const QTextDocument &document)
{
    return textCharacters(document) + std::size_t(document.blockCount()) - 1;
}

std::string documentBytesByParagraphs(const QTextDocument &document)
{
    std::string bytes(documentByteLength(document), '\0');
    char *out = bytes.data();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            *out++ = '\r';
            *out++ = '\n';
        }
        const QString text = block.text();
        out = cp1252::encodeInto(
            std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()),
            out);
    }
    bytes.resize(std::size_t(out - bytes.data()));
    return bytes;
}
