#include "platform/editor/RichEditControl.h"

#include "document/Cp1252.h"
#include "platform/app/LongWork.h"
#include "platform/editor/DocumentBytes.h"
#include "platform/editor/EditorAccessible.h"
#include "platform/editor/VirtualKeys.h"
#include "platform/files/TextFileIO.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <climits>
#include <optional>

namespace {

// Below this many characters a change is counted here and now; above, on every core.
constexpr qint64 kCountInParallelFrom = 256 * 1024;
// A paragraph this long is laid out by the editor's own layout, which it needs for showing it.
constexpr qsizetype kHugeParagraph = 1024 * 1024;
// With word wrap on, a text this long fills more lines than any editor window shows.
constexpr qsizetype kNeedsScrollBarFrom = 64 * 1024;
// Rough costs, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterTakenIn = 60e-9;
constexpr double kSecondsPerCharacterSaved = 4e-9;
constexpr double kSecondsPerCharacterLaidOut = 300e-9;

std::u16string_view utf16(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()),
            static_cast<std::size_t>(text.size())};
}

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
    forgetCounts();
}

std::string RichEditControl::text() const
{
    return documentBytes(*document());
}

qint64 RichEditControl::textLength() const
{
    return qint64(documentByteLength(*document()));
}

int RichEditControl::lineCount() const
{
    const QTextDocument *doc = document();
    const int lastLineEmpty = doc->lastBlock().length() <= 1 ? 1 : 0;
    // Without word wrap every block is one line: nothing needs laying out.
    if (!wordWrap())
        return doc->blockCount() - lastLineEmpty;
    updateCounts();
    return int(countedTotal_) - lastLineEmpty;
}

std::string RichEditControl::line(int index) const
{
    if (index < 0)
        return {};
    QString text;
    if (!wordWrap()) {
        text = document()->findBlockByNumber(index).text();
    } else {
        updateCounts();
        int firstLine = 0;
        const QTextBlock block = blockOfLine(index, firstLine);
        if (!block.isValid())
            return {};
        const QString paragraph = block.text();
        const LineSpan span = displayedLineOf(paragraph, countedFor_, index - firstLine);
        if (span.length < 0)
            return {};
        text = paragraph.mid(span.start, std::min<qsizetype>(span.length, kLineReadLimit));
    }
    text.truncate(kLineReadLimit);
    return cp1252::encode(utf16(text));
}

// replaced on merge
QStringList RichEditControl::displayedLines() const
{
    QStringList lines;
    const int n = lineCount();
    for (int i = 0; i < n; ++i) {
        const std::u16string text = cp1252::decode(line(i));
        lines << QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    return lines;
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
    LongWork work(window(), QStringLiteral("Datei wird geladen …"));
    FileReadProgress reading;
    QString text = work.aside(
        [&] { return readEditorText(path, static_cast<std::size_t>(kMaximumTextLimit), &reading); },
        [&] { return int(30 * reading.fraction()); });

    // Shown before the other cores are busy with counting, which would hold up its painting.
    work.beforeBlockingStep(double(text.size()) * kSecondsPerCharacterTakenIn, 30);
    // The paragraphs are counted on the other cores while the editor takes the text in, at the
    // width the editor will have then.
    std::optional<ParagraphLineCount> count;
    LineGeometry countedAt;
    if (wordWrap()) {
        countedAt =
            text.size() >= kNeedsScrollBarFrom ? geometryWithScrollBar() : currentGeometry();
        count.emplace(text, u'\n', countedAt, kHugeParagraph);
    }
    loading_ = true;
    setPlainText(text);
    loading_ = false;
    text = QString();
    forgetCounts();
    settleScrollBars();
    if (count) {
        work.waitFor([&](int milliseconds) { return count->waitFor(milliseconds); },
                     [&] { return 60 + int(40 * count->progress()); });
        if (currentGeometry() == countedAt) {
            countedFor_ = countedAt;
            takeCounts(0, count->take());
        }
        count.reset();
        updateCounts(&work);
    }
    emit changed();
}

void RichEditControl::saveToFile(const QString &path) const
{
    LongWork work(window(), QStringLiteral("Datei wird gespeichert …"));
    work.beforeBlockingStep(double(textLength()) * kSecondsPerCharacterSaved, 0);
    const std::string bytes = text();
    work.aside([&] { writeTextFile(path, bytes); }, [] { return 50; });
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
    // Counted now, once the scroll bars have followed the new line heights.
    LongWork work(window(), QString());
    settleScrollBars();
    if (wordWrap())
        updateCounts(&work);
}

bool RichEditControl::wordWrap() const
{
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void RichEditControl::setWordWrap(bool on)
{
    if (on == wordWrap())
        return;
    LongWork work(window(), QString());
    const bool hadFocus = hasFocus();
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setTextLimit(0);
    if (hadFocus)
        setFocus();
    // The rewrapped text may need a scroll bar, or no longer: count at the width it leaves.
    settleScrollBars();
    if (on)
        updateCounts(&work);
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

void RichEditControl::noteContentsChange(int from, int, int added)
{
    if (loading_)
        return;
    // The blocks from the one holding from to the one holding from + added are new or changed;
    // those after them are the old ones, shifted by the change in the number of blocks.
    const QTextDocument *doc = document();
    QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + added);
    if (!first.isValid())
        first = doc->lastBlock();
    if (!last.isValid())
        last = doc->lastBlock();
    const int newSpan = last.blockNumber() - first.blockNumber() + 1;
    const int oldSpan = newSpan - (doc->blockCount() - int(counts_.size()));
    if (oldSpan < 0 || first.blockNumber() + oldSpan > int(counts_.size()))
        forgetCounts();
    else
        spliceCounts(first.blockNumber(), oldSpan, newSpan);
}

void RichEditControl::finishContentsChange()
{
    if (loading_)
        return;
    settleScrollBars();
    if (wordWrap())
        updateCounts();
    emit changed();
}

void RichEditControl::spliceCounts(int first, int oldSpan, int newSpan)
{
    const auto begin = counts_.begin() + first;
    for (auto it = begin; it != begin + oldSpan; ++it) {
        if (*it < 0)
            --uncounted_;
        else
            countedTotal_ -= *it;
    }
    if (oldSpan == newSpan) {
        std::fill(begin, begin + newSpan, -1);
    } else {
        counts_.erase(begin, begin + oldSpan);
        counts_.insert(counts_.begin() + first, std::size_t(newSpan), -1);
    }
    if (uncounted_ == 0) {
        dirtyFrom_ = first;
        dirtyEnd_ = first + newSpan;
    } else {
        if (dirtyEnd_ > first)
            dirtyEnd_ = std::max(first + newSpan, dirtyEnd_ + newSpan - oldSpan);
        dirtyFrom_ = std::min(dirtyFrom_, first);
        dirtyEnd_ = std::max(dirtyEnd_, first + newSpan);
    }
    uncounted_ += newSpan;
    cachedBlock_ = cachedFirstLine_ = 0;
}

void RichEditControl::forgetCounts() const
{
    const int blocks = document()->blockCount();
    counts_.assign(std::size_t(blocks), -1);
    countedTotal_ = 0;
    uncounted_ = blocks;
    dirtyFrom_ = 0;
    dirtyEnd_ = blocks;
    cachedBlock_ = cachedFirstLine_ = 0;
}

void RichEditControl::updateCounts(LongWork *work) const
{
    const LineGeometry geometry = currentGeometry();
    if (!(geometry == countedFor_)) {
        forgetCounts();
        countedFor_ = geometry;
    }
    if (uncounted_ == 0)
        return;
    const QTextDocument *doc = document();
    const QTextBlock first = doc->findBlockByNumber(dirtyFrom_);
    const QTextBlock last = doc->findBlockByNumber(dirtyEnd_ - 1);
    const qint64 characters = last.position() + last.length() - first.position();
    if (characters >= kCountInParallelFrom) {
        QString text;
        if (dirtyFrom_ == 0 && dirtyEnd_ == doc->blockCount()) {
            text = doc->toRawText();
        } else {
            text.reserve(characters);
            for (QTextBlock block = first;; block = block.next()) {
                text += block.text();
                if (block == last)
                    break;
                text += QChar::ParagraphSeparator;
            }
        }
        ParagraphLineCount count(text, QChar::ParagraphSeparator, geometry, kHugeParagraph);
        text = QString();
        if (work)
            work->waitFor([&](int milliseconds) { return count.waitFor(milliseconds); },
                          [&] { return int(100 * count.progress()); });
        takeCounts(dirtyFrom_, count.take());
    }
    countSerially(dirtyFrom_, dirtyEnd_, work);
    dirtyFrom_ = dirtyEnd_ = 0;
}

void RichEditControl::takeCounts(int first, const std::vector<int> &counts) const
{
    const std::size_t end = std::min(counts_.size(), std::size_t(first) + counts.size());
    for (std::size_t i = std::size_t(first); i < end; ++i) {
        const int count = counts[i - std::size_t(first)];
        if (counts_[i] < 0 && count >= 0) {
            counts_[i] = count;
            countedTotal_ += count;
            --uncounted_;
        }
    }
}

void RichEditControl::countSerially(int first, int end, LongWork *work) const
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    QTextBlock block = document()->findBlockByNumber(first);
    for (int i = first; i < end && block.isValid(); ++i, block = block.next()) {
        int &count = counts_[std::size_t(i)];
        if (count >= 0)
            continue;
        // A block the editor has laid out for showing is laid out at the present geometry.
        if (block.layout()->lineCount() == 0 && block.length() - 1 > kHugeParagraph) {
            if (work)
                work->beforeBlockingStep(double(block.length()) * kSecondsPerCharacterLaidOut, 0);
            layout->blockBoundingRect(block);
        }
        count = block.layout()->lineCount() > 0 ? block.layout()->lineCount()
                                                : displayedLinesOf(block.text(), countedFor_);
        countedTotal_ += count;
        --uncounted_;
    }
}

void RichEditControl::settleScrollBars()
{
    // The scroll bars follow a new text size through queued calls: a range, then the bar's
    // visibility, which changes the viewport's width and with it the lines. After a new font
    // the editor would set the range only when it next paints; ask for it now.
    QMetaObject::invokeMethod(this, "_q_adjustScrollbars", Qt::DirectConnection);
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

LineGeometry RichEditControl::currentGeometry() const
{
    // As the plain-text layout lays out a block: the document's font and option, its text width
    // (the viewport's, which the editor gives it) less the document margin on both sides.
    const QTextDocument *doc = document();
    LineGeometry geometry;
    geometry.font = doc->defaultFont();
    geometry.option = doc->defaultTextOption();
    qreal width = viewport()->width();
    if (width <= 0)
        width = qreal(INT_MAX);
    width -= 2 * doc->documentMargin();
    if (geometry.option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetrics(geometry.font).horizontalAdvance(QChar(0x21B5));
    geometry.lineWidth = width;
    return geometry;
}

LineGeometry RichEditControl::geometryWithScrollBar() const
{
    LineGeometry geometry = currentGeometry();
    if (!verticalScrollBar()->isVisibleTo(this))
        geometry.lineWidth -= verticalScrollBar()->sizeHint().width();
    return geometry;
}

QTextBlock RichEditControl::blockOfLine(int index, int &firstLine) const
{
    int block = 0;
    int line = 0;
    if (cachedFirstLine_ <= index && std::size_t(cachedBlock_) < counts_.size()) {
        block = cachedBlock_;
        line = cachedFirstLine_;
    }
    while (std::size_t(block) < counts_.size() && line + counts_[std::size_t(block)] <= index)
        line += counts_[std::size_t(block++)];
    if (std::size_t(block) >= counts_.size())
        return {};
    cachedBlock_ = block;
    cachedFirstLine_ = line;
    firstLine = line;
    return document()->findBlockByNumber(block);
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
