#pragma once
// The editor's document as the bytes of a text file: Windows-1252, CR LF between paragraphs.
#include "platform/qtinternals/QtInternals.h"

#include <QTextBlock>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

// The bytes one buffer at a time, for saving a big text without a copy of it all. Read from the
// pieces the document keeps its text in: asking each paragraph for its text costs a search of
// the document per paragraph, which at a million paragraphs took longer than writing the file;
// the pieces are walked in order at no search at all. The pieces are Qt's internals, read as the
// Qt the program was built with has them: on another Qt the paragraphs are asked instead.
//
// The document must not change while its bytes are read, and is read on its own thread only.
class DocumentByteStream {
public:
    enum class Source { Pieces, Paragraphs };
    // Pieces where this Qt lets them be read, else paragraphs (also when pieces are asked for).
    explicit DocumentByteStream(const QTextDocument &document);
    DocumentByteStream(const QTextDocument &document, Source source);

    // Writes the next bytes to out, as many as fit into room (at least one), and returns how
    // many; 0 once all are given. A CR LF or a character is never split other than over calls.
    std::size_t read(char *out, std::size_t room);

    // Whether the texts are the document's own characters, which takeTexts can hand out.
    bool readsPieces() const { return source_ == Source::Pieces; }
    // Instead of read: the next characters, about as many as asked for, as they lie in the
    // document, for encodeTexts on another thread. They stay valid while this stream lives (a
    // change to the document copies its characters first); none after the last. The halves of
    // a character beyond 16 bits stay together.
    std::vector<std::u16string_view> takeTexts(std::size_t characters);

private:
    bool nextText();

    Source source_;
    // Pieces: Qt's, up to the document's own last separator, which is left out.
    qtinternals::TextPieces pieces_;
    std::size_t charactersLeft_ = 0;
    // Paragraphs: the next one, and the one whose text is read now.
    QTextBlock block_;
    QString paragraph_;
    bool separatorDue_ = false;
    // What is being encoded now, and how far.
    std::u16string_view text_;
    std::size_t at_ = 0;
    // The first half of a character beyond 16 bits ended the last text: its mark is written.
    bool afterHighHalf_ = false;
    // The CR of a line break was the last byte that fitted.
    bool lineFeedDue_ = false;
};

// Encodes texts one after the other into out, which has room for twice their characters and
// 16 bytes more, as read does; returns how many bytes that were. Any thread.
std::size_t encodeTexts(const std::vector<std::u16string_view> &texts, char *out);

// All the bytes in one string.
std::string documentBytes(const QTextDocument &document);

// The length of those bytes, in constant time: every paragraph separator stands for CR LF, every
// other character for one byte. A character beyond 16 bits, one byte for two characters, makes
// the bytes shorter; the editor lets none in.
std::size_t documentByteLength(const QTextDocument &document);
