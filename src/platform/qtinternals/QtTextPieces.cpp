// The parts of QtInternals.h that read Qt's private data: a document's piece table, a text
// layout's lines, the plain-text layout's width. Built only with a Qt whose private headers
// were checked (see QtVersions.cmake); QtPublicApiOnly.cpp stands in for it otherwise.
#include "platform/qtinternals/QtInternals.h"

#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QtGlobal>
// Qt keeps the text of a document in one buffer and a tree of pieces of it; the public API
// copies a paragraph or the whole text out of it. A text layout's lines, for laying out again
// only the lines an edit moves. Qt's own headers, of the Qt the program is built with; the
// pieces are walked only on that very Qt.
#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qtinternals {

namespace {

// A private member function named where C++ does not check access: in an explicit
// instantiation. The friend defined with it calls the member.
template <qreal (QPlainTextDocumentLayout::*Width)() const> struct PlainLayoutWidth {
    friend qreal widthOf(const QPlainTextDocumentLayout &layout) { return (layout.*Width)(); }
};
template struct PlainLayoutWidth<&QPlainTextDocumentLayout::textWidth>;
qreal widthOf(const QPlainTextDocumentLayout &layout);

} // namespace

double plainLayoutWidth(const QPlainTextDocumentLayout &layout)
{
    return widthOf(layout);
}

bool canReadTextPieces()
{
    static const bool builtWithThisQt = [] {
        const bool same = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
        if (!same)
            std::fprintf(stderr,
                         "quillora: built with Qt %s, running with Qt %s: huge texts take Qt's "
                         "own, slower way\n",
                         QT_VERSION_STR, qVersion());
        return same;
    }();
    return builtWithThisQt;
}

struct TextPieces::FragmentWalk {
    QString buffer; // held, so that the characters stay where they are
    QTextDocumentPrivate::FragmentIterator at;
    QTextDocumentPrivate::FragmentIterator end;
    std::size_t skip = 0; // characters of the first piece before the position asked for
};

TextPieces::TextPieces(const QTextDocument &document)
{
    if (!canReadTextPieces())
        return;
    const QTextDocumentPrivate *d = QTextDocumentPrivate::get(&document);
    walk_.reset(new FragmentWalk{d->buffer(), d->begin(), d->end()});
}

TextPieces::TextPieces(const QTextDocument &document, int position)
{
    if (!canReadTextPieces())
        return;
    const QTextDocumentPrivate *d = QTextDocumentPrivate::get(&document);
    const QTextDocumentPrivate::FragmentIterator at = d->find(position);
    walk_.reset(new FragmentWalk{d->buffer(), at, d->end(),
                                 at == d->end() ? 0 : std::size_t(position - int(at.position()))});
}

TextPieces::~TextPieces() = default;
TextPieces::TextPieces(TextPieces &&) noexcept = default;
TextPieces &TextPieces::operator=(TextPieces &&) noexcept = default;

bool TextPieces::nextAcrossLineFeeds(std::u16string_view &piece, std::size_t enough)
{
    if (!next(piece))
        return false;
    const char16_t *const characters =
        reinterpret_cast<const char16_t *>(walk_->buffer.constData());
    const auto bufferSize = std::size_t(walk_->buffer.size());
    auto start = std::size_t(piece.data() - characters);
    std::size_t size = piece.size();
    while (size < enough) {
        // Separators only, then text that goes on in the buffer after as many line feeds.
        auto at = walk_->at;
        std::size_t separators = 0;
        for (; at != walk_->end; ++at) {
            const QTextFragmentData *fragment = at.value();
            const auto from = std::size_t(fragment->stringPosition);
            const auto length = std::size_t(fragment->size_array[0]);
            bool allSeparators = true;
            for (std::size_t i = from; i < from + length && allSeparators; ++i)
                allSeparators = characters[i] == u'\u2029';
            if (!allSeparators)
                break;
            separators += length;
        }
        if (separators == 0 || at == walk_->end ||
            std::size_t(at.value()->stringPosition) != start + size + separators ||
            start + size + separators > bufferSize)
            break;
        bool lineFeeds = true;
        for (std::size_t i = start + size; i < start + size + separators && lineFeeds; ++i)
            lineFeeds = characters[i] == u'\n';
        if (!lineFeeds)
            break;
        walk_->at = at;
        std::u16string_view more;
        next(more);
        size += separators + more.size();
    }
    piece = std::u16string_view(characters + start, size);
    return true;
}

QString TextPieces::buffer() const
{
    return walk_ ? walk_->buffer : QString();
}

bool TextPieces::next(std::u16string_view &piece)
{
    if (!walk_ || walk_->at == walk_->end)
        return false;
    const auto *characters = reinterpret_cast<const char16_t *>(walk_->buffer.constData());
    const auto start = std::size_t(walk_->at.value()->stringPosition);
    std::size_t size = 0;
    // A loaded text lies in the buffer in order: its paragraphs' pieces come as one.
    do {
        size += std::size_t(walk_->at.value()->size_array[0]);
        ++walk_->at;
    } while (walk_->at != walk_->end &&
             std::size_t(walk_->at.value()->stringPosition) == start + size);
    const std::size_t skip = std::min(walk_->skip, size);
    walk_->skip = 0;
    piece = std::u16string_view(characters + start + skip, size - skip);
    return true;
}

bool spliceLayoutLines(QTextLayout &layout, int first, int end, const QTextLayout &piece, int count,
                       int pieceStart, int shift, double rise)
{
    if (!canReadTextPieces())
        return false;
    QScriptLineArray &lines = layout.engine()->lines;
    const QScriptLineArray &source = piece.engine()->lines;
    if (first < 0 || end < first || end > lines.size() || count < 0 || count > source.size())
        return false;
    QScriptLineArray result;
    result.reserve(first + count + (lines.size() - end));
    for (qsizetype i = 0; i < first; ++i)
        result.append(lines.at(i));
    for (qsizetype i = 0; i < count; ++i) {
        QScriptLine line = source.at(i);
        line.from += pieceStart;
        result.append(line);
    }
    const QFixed down = QFixed::fromReal(rise);
    for (qsizetype i = end; i < lines.size(); ++i) {
        QScriptLine line = lines.at(i);
        line.from += shift;
        line.y += down;
        result.append(line);
    }
    lines = std::move(result);
    return true;
}

} // namespace qtinternals
