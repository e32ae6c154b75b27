#include "platform/editor/RichEditControl.h"

#include "document/Cp1252.h"
#include "platform/editor/EditorAccessible.h"
#include "platform/editor/VirtualKeys.h"
#include "platform/files/TextFileIO.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// What the editor may hold: characters Windows-1252 can write, and the line breaks of a paste.
bool editorMayHold(char16_t code)
{
    return code == u'\n' || code == u'\r' || (code != 0 && cp1252::representable(code));
}

// The text with anything else as one "?" each, also a character outside the Basic Multilingual
// Plane, which takes two UTF-16 units.
QString editorText(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && editorMayHold(text[first].unicode()))
        ++first;
    if (first == text.size())
        return text; // shared, not copied
    QString safe = text.left(first);
    safe.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t code = text[i].unicode();
        if (editorMayHold(code)) {
            safe += text[i];
            continue;
        }
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        safe += u'?';
    }
    return safe;
}

bool isLineBreak(QChar ch)
{
    return ch == u'\n' || ch == u'\r';
}

// Characters a text adds to the length: a line break counts two (CR LF).
qint64 lengthOf(const QString &text)
{
    qint64 length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        length += isLineBreak(text[i]) ? 2 : 1;
    }
    return length;
}

} // namespace

RichEditControl::RichEditControl(QWidget *parent) : QPlainTextEdit(parent)
{
    EditorAccessible::install();
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    connect(document(), &QTextDocument::contentsChange, this, &RichEditControl::noteContentsChange);
    connect(document(), &QTextDocument::contentsChanged, this,
            &RichEditControl::finishContentsChange);
    font_.height = 12;
    setEditorFont(font_);
}

std::string RichEditControl::text() const
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(textLength()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            bytes += "\r\n";
        const QString blockText = block.text();
        bytes += cp1252::encode(std::u16string_view(
            reinterpret_cast<const char16_t *>(blockText.utf16()), blockText.size()));
    }
    return bytes;
}

qint64 RichEditControl::textLength() const
{
    // Every block separator stands for CR LF; the document counts one more character at its end.
    const QTextDocument *doc = document();
    return qint64(doc->characterCount()) - 1 + (doc->blockCount() - 1);
}

int RichEditControl::lineCount() const
{
    ensureLaidOut();
    const QTextDocument *doc = document();
    const bool lastLineEmpty = doc->lastBlock().length() <= 1;
    return doc->lineCount() - (lastLineEmpty ? 1 : 0);
}

std::string RichEditControl::line(int index) const
{
    ensureLaidOut();
    const QTextBlock block = document()->findBlockByLineNumber(index);
    if (!block.isValid())
        return {};
    const QTextLine textLine = block.layout()->lineAt(index - block.firstLineNumber());
    if (!textLine.isValid())
        return {};
    QString text = block.text().mid(textLine.textStart(), textLine.textLength());
    text.truncate(kLineReadLimit);
    return cp1252::encode(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()));
}

void RichEditControl::clearText()
{
    QPlainTextEdit::clear();
}

void RichEditControl::setText(std::string_view bytes)
{
    const std::u16string unicode = cp1252::decode(bytes);
    setPlainText(
        editorText(QString::fromUtf16(unicode.data(), static_cast<qsizetype>(unicode.size()))));
}

void RichEditControl::loadFromFile(const QString &path)
{
    setText(readTextFile(path, static_cast<std::size_t>(kMaximumTextLimit)));
}

void RichEditControl::saveToFile(const QString &path) const
{
    writeTextFile(path, text());
}

void RichEditControl::setTextLimit(qint64 limit)
{
    limit_ = limit <= 0 ? kMaximumTextLimit : std::min(limit, kMaximumTextLimit);
}

void RichEditControl::setEditorFont(const FontDescription &font)
{
    font_ = font;
    setFont(toQFont(font));
    updateColours();
}

bool RichEditControl::wordWrap() const
{
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void RichEditControl::setWordWrap(bool on)
{
    if (on == wordWrap())
        return;
    const bool hadFocus = hasFocus();
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setTextLimit(0);
    if (hadFocus)
        setFocus();
    // The text is back in place: the same notification as after any other change.
    emit changed();
}

void RichEditControl::setReadOnly(bool on)
{
    QPlainTextEdit::setReadOnly(on);
    // Selecting and copying stay possible, from the keyboard too.
    setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                               : Qt::TextEditorInteraction);
}

void RichEditControl::updateColours()
{
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Text, toQColor(font_.color));
    // The selection is hidden while the editor does not have the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, toQColor(font_.color));
    setPalette(pal);
}

void RichEditControl::noteContentsChange(int from, int removed, int added)
{
    // The document layout clears the blocks of the whole changed stretch only after this
    // signal; remember it and lay it out once the change is complete.
    const int end = from + removed + added;
    pendingFrom_ = pendingFrom_ < 0 ? from : std::min(pendingFrom_, from);
    pendingEnd_ = std::max(pendingEnd_, end);
}

void RichEditControl::finishContentsChange()
{
    if (pendingFrom_ < 0)
        return;
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(pendingFrom_);
    QTextBlock last = doc->findBlock(pendingEnd_);
    if (!last.isValid())
        last = doc->lastBlock();
    pendingFrom_ = pendingEnd_ = -1;
    // The scroll bars follow a new text size through a queued call; settle them now, so that
    // the count below is taken at the width the lines will be shown at.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (laidOutFor_ == currentLayoutKey())
        layOutBlocks(first.isValid() ? first : doc->begin(), last);
    emit changed();
}

void RichEditControl::layOutBlocks(QTextBlock block, const QTextBlock &last) const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (; block.isValid(); block = block.next()) {
        // Asking for a block's rectangle lays it out when it is not; its line count then counts.
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block);
        if (block == last)
            break;
    }
}

RichEditControl::LayoutKey RichEditControl::currentLayoutKey() const
{
    const QTextDocument *doc = document();
    // The plain-text layout wraps at the viewport's width (the document's own stays -1) and
    // lays everything out anew when it changes.
    return {qreal(viewport()->width()), doc->defaultFont(), doc->defaultTextOption().wrapMode()};
}

void RichEditControl::ensureLaidOut() const
{
    // A new width, font or wrap mode has thrown every block's layout away.
    const LayoutKey key = currentLayoutKey();
    if (key == laidOutFor_)
        return;
    layOutBlocks(document()->begin(), document()->lastBlock());
    laidOutFor_ = key;
}

qint64 RichEditControl::roomFor(qint64 inserted) const
{
    const QTextCursor cursor = textCursor();
    const qint64 selected =
        lengthOf(cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    return std::min(inserted, std::max<qint64>(0, limit_ - (textLength() - selected)));
}

void RichEditControl::keyPressEvent(QKeyEvent *event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    emit keyDown(virtualKeyCode(event->key(), keypad), event->modifiers());

    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return; // never a tab character; Tab alone moved the focus before it got here
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        // Alt with a key is a command of the window, never typed text.
        event->ignore();
        return;
    }
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (isReadOnly() || roomFor(2) < 2)
            return;
        // A line break is a line break: Shift+Enter must not insert a soft line separator.
        QKeyEvent plain(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"));
        QPlainTextEdit::keyPressEvent(&plain);
        return;
    }
    // Every character typed passes the code page, whatever its kind (a surrogate pair, a
    // format character such as U+200F, AltGr's Ctrl+Alt); control characters and Ctrl with a
    // key are editing commands.
    const QString typed = event->text();
    const bool command = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (!typed.isEmpty() && typed.at(0).category() != QChar::Other_Control && !command) {
        if (isReadOnly())
            return;
        const QString safe = editorText(typed);
        if (roomFor(safe.size()) < safe.size())
            return;
        if (safe != typed) {
            QKeyEvent replaced(event->type(), key, event->modifiers(), safe, event->isAutoRepeat(),
                               static_cast<ushort>(event->count()));
            QPlainTextEdit::keyPressEvent(&replaced);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RichEditControl::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString safe = editorText(commit);
    if (safe == commit && roomFor(commit.size()) == commit.size()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent replaced(event->preeditString(), event->attributes());
    replaced.setCommitString(safe.left(roomFor(safe.size())), event->replacementStart(),
                             event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&replaced);
}

bool RichEditControl::canInsertFromMimeData(const QMimeData *source) const
{
    return !isReadOnly() && source->hasText();
}

void RichEditControl::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    QString text = editorText(source->text());
    // The limit counts each line break as two characters.
    const qint64 room = roomFor(lengthOf(text));
    if (room < lengthOf(text)) {
        qsizetype keep = 0;
        qint64 used = 0;
        while (keep < text.size() && used + (isLineBreak(text[keep]) ? 2 : 1) <= room)
            used += isLineBreak(text[keep++]) ? 2 : 1;
        text.truncate(keep);
    }
    textCursor().insertText(text);
    ensureCursorVisible();
}

void RichEditControl::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    QPlainTextEdit::mousePressEvent(event);
}

void RichEditControl::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel would zoom the text: the font is the font dialog's to set.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}
