#include "platform/editor/DocumentBytes.h"

#include "document/Cp1252.h"
#include "document/Cp1252Packing.h"
#include "platform/qtinternals/QtInternals.h"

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

struct Run {
    std::size_t characters = 0;
    std::size_t bytes = 0;
};

// One character as its byte or bytes; false for the first half of a character beyond 16 bits
// (or a second half alone), which the careful way below handles.
inline bool encodeOne(char16_t ch, char *&out)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        *out++ = static_cast<char>(ch);
    } else if (ch == QChar::ParagraphSeparator) {
        *out++ = '\r';
        *out++ = '\n';
    } else if (unsigned char byte; cp1252::fromUnicode(ch, byte)) {
        *out++ = static_cast<char>(byte);
    } else if (isHighSurrogate(ch) || isLowSurrogate(ch)) {
        return false;
    } else {
        *out++ = '?';
    }
    return true;
}

// Encodes text into out, which has room for 2 * text.size() + 16 bytes, up to its end or the
// first half of a surrogate pair. Lines of text are the bulk of a file: sixteen characters are
// packed at a time, and a line break or a character outside Latin-1 is encoded where it is
// found, without leaving the loop (saving 50 MB spent half its time going in and out of it
// twice per line).
Run encodeRun(std::u16string_view text, char *out)
{
    const char16_t *in = text.data();
    const std::size_t size = text.size();
    char *const start = out;
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= size) {
        // Bytes after the first other character are written over by what follows.
        const std::size_t own = cp1252::packSixteen(in + i, out);
        i += own;
        out += own;
        if (own == 16)
            continue;
        if (!encodeOne(in[i], out))
            return {i, std::size_t(out - start)};
        ++i;
    }
    if (i + 8 <= size) {
        const std::size_t own = cp1252::packEight(in + i, out);
        i += own;
        out += own;
    }
#endif
    for (; i < size; ++i)
        if (!encodeOne(in[i], out))
            break;
    return {i, std::size_t(out - start)};
}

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
        if (!afterHighHalf_ && room - used >= 18) {
            const Run run = encodeRun(rest.substr(0, (room - used - 16) / 2), out + used);
            used += run.bytes;
            at_ += run.characters;
            if (run.characters > 0)
                continue;
        }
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

std::vector<std::u16string_view> DocumentByteStream::takeTexts(std::size_t characters)
{
    std::vector<std::u16string_view> texts;
    if (source_ != Source::Pieces)
        return texts;
    std::size_t taken = 0;
    while (taken < characters) {
        if (at_ == text_.size()) {
            if (!nextText())
                break;
            continue;
        }
        std::size_t size = std::min(characters - taken, text_.size() - at_);
        // The halves of a pair stay together; a lone first half goes alone.
        if (at_ + size < text_.size() && isHighSurrogate(text_[at_ + size - 1]) &&
            isLowSurrogate(text_[at_ + size]))
            ++size;
        texts.push_back(text_.substr(at_, size));
        at_ += size;
        taken += size;
    }
    // A first half that ends a piece: its second half, where the next piece begins with it.
    if (!texts.empty() && isHighSurrogate(texts.back().back()) && at_ == text_.size() &&
        nextText() && isLowSurrogate(text_.front())) {
        texts.push_back(text_.substr(0, 1));
        at_ = 1;
    }
    return texts;
}

std::size_t encodeTexts(const std::vector<std::u16string_view> &texts, char *out)
{
    char *const start = out;
    bool afterHighHalf = false;
    for (const std::u16string_view text : texts) {
        std::size_t at = 0;
        while (at < text.size()) {
            if (afterHighHalf) {
                afterHighHalf = false;
                // Its first half already stands for the character.
                if (isLowSurrogate(text[at])) {
                    ++at;
                    continue;
                }
            }
            const Run run = encodeRun(text.substr(at), out);
            out += run.bytes;
            at += run.characters;
            if (at < text.size()) {
                // Half of a character beyond 16 bits: one mark for the character.
                afterHighHalf = isHighSurrogate(text[at]);
                *out++ = '?';
                ++at;
            }
        }
    }
    return std::size_t(out - start);
}

std::string documentBytes(const QTextDocument &document)
{
    return bytesOf(DocumentByteStream(document), documentByteLength(document));
}

std::size_t documentByteLength(const QTextDocument &document)
{
    return textCharacters(document) + std::size_t(document.blockCount()) - 1;
}
