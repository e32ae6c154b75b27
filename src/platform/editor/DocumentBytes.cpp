#include "platform/editor/DocumentBytes.h"

#include "document/Cp1252.h"
#include "platform/app/QtInternals.h"

#include <QTextDocument>
#include <QtGlobal>

#include <algorithm>

namespace {

bool isHighSurrogate(char16_t ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool isLowSurrogate(char16_t ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

constexpr char16_t kParagraphSeparator[] = {0x2029};

// The characters of the text: the document counts a last paragraph separator of its own.
std::size_t textCharacters(const QTextDocument &document)
{
    return std::size_t(document.characterCount()) - 1;
}

std::string bytesOf(DocumentByteStream stream, std::size_t length)
{
    std::string bytes(length, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const std::size_t count = stream.read(bytes.data() + used, bytes.size() - used);
        if (count == 0)
            break;
        used += count;
    }
    bytes.resize(used);
    return bytes;
}

} // namespace

DocumentByteStream::DocumentByteStream(const QTextDocument &document)
    : DocumentByteStream(document,
                         qtinternals::canReadTextPieces() ? Source::Pieces : Source::Paragraphs)
{
}

DocumentByteStream::DocumentByteStream(const QTextDocument &document, Source source)
    : source_(qtinternals::canReadTextPieces() ? source : Source::Paragraphs), pieces_(document),
      charactersLeft_(textCharacters(document))
{
    if (source_ == Source::Paragraphs)
        block_ = document.begin();
}

bool DocumentByteStream::nextText()
{
    at_ = 0;
    text_ = {};
    if (source_ == Source::Pieces) {
        std::u16string_view piece;
        while (charactersLeft_ > 0 && pieces_.next(piece)) {
            piece = piece.substr(0, charactersLeft_);
            charactersLeft_ -= piece.size();
            if (!piece.empty()) {
                text_ = piece;
                return true;
            }
        }
        return false;
    }
    if (!block_.isValid())
        return false;
    if (separatorDue_) {
        separatorDue_ = false;
        text_ = std::u16string_view(kParagraphSeparator, 1);
        return true;
    }
    paragraph_ = block_.text();
    text_ = std::u16string_view(reinterpret_cast<const char16_t *>(paragraph_.utf16()),
                                std::size_t(paragraph_.size()));
    block_ = block_.next();
    separatorDue_ = block_.isValid();
    return true;
}

std::size_t DocumentByteStream::read(char *out, std::size_t room)
{
    std::size_t used = 0;
    if (lineFeedDue_ && room > 0) {
        out[used++] = '\n';
        lineFeedDue_ = false;
    }
    while (used < room) {
        if (at_ == text_.size()) {
            if (!nextText())
                break;
            continue;
        }
        const std::u16string_view rest = text_.substr(at_);
        if (afterHighHalf_ && isLowSurrogate(rest.front())) {
            // Its first half, at the end of the last piece, already stands for the character.
            afterHighHalf_ = false;
            ++at_;
            continue;
        }
        afterHighHalf_ = false;
        const std::size_t copied = cp1252::copyOwnBytes(rest.substr(0, room - used), out + used);
        used += copied;
        at_ += copied;
        if (copied == rest.size() || used == room)
            continue;
        const char16_t ch = rest[copied];
        if (ch == QChar::ParagraphSeparator) {
            out[used++] = '\r';
            if (used < room)
                out[used++] = '\n';
            else
                lineFeedDue_ = true;
            ++at_;
        } else if (isHighSurrogate(ch)) {
            out[used++] = '?';
            ++at_;
            if (at_ == text_.size())
                afterHighHalf_ = true;
            else if (isLowSurrogate(text_[at_]))
                ++at_;
        } else {
            // One character that is no surrogate: one byte.
            cp1252::encodeInto(rest.substr(copied, 1), out + used);
            ++used;
            ++at_;
        }
    }
    return used;
}

std::string documentBytes(const QTextDocument &document)
{
    return bytesOf(DocumentByteStream(document), documentByteLength(document));
}

std::size_t documentByteLength(const QTextDocument &document)
{
    return textCharacters(document) + std::size_t(document.blockCount()) - 1;
}

std::string documentBytesByParagraphs(const QTextDocument &document)
{
    return bytesOf(DocumentByteStream(document, DocumentByteStream::Source::Paragraphs),
                   documentByteLength(document));
}
