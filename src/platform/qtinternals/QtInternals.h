#pragma once
// Every place where the program relies on how Qt works inside rather than on its public API:
// names of the children of Qt's widget dialogs, private slots, the piece table of a text
// document, and the class of its X11 session management's receiver. Each is reached through one
// accessor here, and tests/platform/app/tst_qtinternals fails by name when the Qt in use lacks any
// of them. A text layout's script items and character analysis, carried over an edit, are in
// QtTextAnalysis.h beside this; the glyphs of a huge line kept across edits in QtKeptGlyphs.h,
// and the part of such a line that is painted in QtPaintedLine.h.
#include <QString>

#include <memory>
#include <string_view>

class QFileDialog;
class QObject;
class QFontDialog;
class QLineEdit;
class QPlainTextDocumentLayout;
class QPlainTextEdit;
class QTextDocument;
class QTextLayout;

namespace qtinternals {

// Qt's text engine cuts a run of one script into items of at most this many characters and
// shapes each alone: across their borders the advances are no longer those of the words alone.
constexpr int kShapedItemLength = 4096;

// The name field of Qt's own file dialog (object name "fileNameEdit"); null if there is none.
QLineEdit *fileDialogNameField(const QFileDialog &dialog);
// Whether the file dialog has the private slot that selects a listed file as the user types
// (_q_autoCompleteFileName); stopNameCompletion disconnects it from the name field.
bool hasNameCompletion(const QFileDialog &dialog);
void stopNameCompletion(QFileDialog &dialog, QLineEdit *nameField);

// The sample text field of Qt's own font dialog (object name "qt_fontDialog_sampleEdit").
QLineEdit *fontDialogSample(const QFontDialog &dialog);

// Whether the object is the socket notifier through which Qt on X11 reads the session
// manager's requests (a child of the xcb platform's QSmSocketReceiver).
bool isSessionManagerNotifier(const QObject *object);

// The width the plain-text layout lays its paragraphs out at (its view's), which it keeps to
// itself; 0 or less for none.
double plainLayoutWidth(const QPlainTextDocumentLayout &layout);

// Whether the document's pieces can be read in place: only with the very Qt the program was
// built with, whose private header describes them.
bool canReadTextPieces();
// The document's text piece by piece, in order, as Qt holds it (paragraphs separated by
// U+2029, the document's own last separator included), read over a while with nothing held per
// piece; pieces that lie one after another in Qt's buffer come as one. The document must not
// change meanwhile. None when canReadTextPieces() is false.
class TextPieces {
public:
    explicit TextPieces(const QTextDocument &document);
    // From the character at position on. Documents may be read so on several threads at once
    // while none changes them.
    TextPieces(const QTextDocument &document, int position);
    ~TextPieces();
    TextPieces(TextPieces &&) noexcept;
    TextPieces &operator=(TextPieces &&) noexcept;

    // The next piece; false after the last.
    bool next(std::u16string_view &piece);
    // The same, and more of the buffer in one piece: a text inserted with line feeds lies there
    // whole, each line feed standing where Qt put a paragraph separator of its own elsewhere.
    // Such a piece holds line feeds for those separators; no other line feed. It grows no
    // further once it holds `enough` characters.
    bool nextAcrossLineFeeds(std::u16string_view &piece, std::size_t enough);
    // Holds the characters of the pieces where they are, after the document has changed too.
    QString buffer() const;

private:
    struct FragmentWalk;
    std::unique_ptr<FragmentWalk> walk_;
};

// Replaces the lines [first, end) of a laid-out text layout by the first `count` lines of
// piece, a layout of the same text from character pieceStart on; the lines after them move
// `shift` characters on and `rise` pixels down. The layout keeps no text of its own, so that it
// can take lines for the text it holds now. False, changing nothing, unless canReadTextPieces()
// or when the lines asked for are not there.
bool spliceLayoutLines(QTextLayout &layout, int first, int end, const QTextLayout &piece, int count,
                       int pieceStart, int shift, double rise);

} // namespace qtinternals
