#pragma once
// The editor's document as the bytes of a text file: Windows-1252, CR LF between paragraphs.
#include <cstddef>
#include <string>

class QTextDocument;

// Built in one pass over the pieces the document keeps its text in. Asking each paragraph for
// its text costs a search of the document per paragraph, which at a million paragraphs took
// longer than writing the file; the pieces are walked in order at no search at all. The pieces
// are Qt's internals, read as the Qt the program was built with has them: on another Qt the
// paragraphs are asked instead.
std::string documentBytes(const QTextDocument &document);

// The length of those bytes, in constant time: every paragraph separator stands for CR LF, every
// other character for one byte. A character beyond 16 bits, one byte for two characters, makes
// the bytes shorter; the editor lets none in.
std::size_t documentByteLength(const QTextDocument &document);

// The same bytes through Qt's public API, paragraph by paragraph.
std::string documentBytesByParagraphs(const QTextDocument &document);
