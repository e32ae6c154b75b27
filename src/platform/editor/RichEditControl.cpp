#include "platform/editor/RichEditControl.h"

#include "document/Cp1252.h"
#include "platform/app/WorkSteps.h"
#include "platform/editor/DocumentBytes.h"
#include "platform/editor/EditorAccessible.h"
#include "platform/editor/HugeLinePainter.h"
#include "platform/editor/HugeParagraphLayout.h"
#include "platform/editor/VirtualKeys.h"
#include "platform/qtinternals/QtInternals.h"
#include "platform/qtinternals/QtPaintedLine.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include <climits>
#include <list>
#include <memory>
#include <optional>

namespace {

// With word wrap on, a text this long fills more lines than any editor window shows.
constexpr qsizetype kNeedsScrollBarFrom = qsizetype(64) * 1024;
// With word wrap off, a paragraph this long is painted from the part of its line in view.
constexpr qsizetype kPaintedInPartFrom = qsizetype(64) * 1024;
// Counting on this many threads keeps ahead of filling the document; more would only take
// cores from the fill, the more so when other work has some of them.
constexpr int kThreadsCountingWhileFilling = 4;
// Rough costs, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterTakenIn = 60e-9;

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

// Within an edit, so that the cursor lays out nothing: moving it would lay out its paragraph.
void removeCharacters(QTextDocument &document, int from, int count)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(from + count, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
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

// What a screen reader sees of each editor control; Qt asks for it when it first needs one.
QAccessibleInterface *editorAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("RichEditControl"))
        if (auto *editor = qobject_cast<RichEditControl *>(object))
            return new EditorAccessible(
                editor, [editor]() -> const FontDescription & { return editor->editorFont(); });
    return nullptr;
}

// Keeps the shaped glyphs of a paragraph so long that shaping it once more for every cursor
// move and every painting would cost seconds: a keystroke in it then shapes it once, for laying
// it out again. Costs the memory its layout holds while laying out, kept. Other paragraphs get
// no layout here: the editor makes them only for what it shows.
void keepGlyphsOfHugeParagraph(const QTextBlock &block)
{
    if (!block.isValid())
        return;
    if (block.length() - 1 > HugeParagraphLayout::hugeFrom())
        block.layout()->setCacheEnabled(true);
    if (auto *layout = qobject_cast<HugeParagraphLayout *>(block.document()->documentLayout()))
        layout->prepareForEdits(block);
}

// Lays out for showing (HugeParagraphLayout::layOutForShowing) the paragraphs at the end of a
// new text, those the editor's scroll range lays out to measure the last page: a huge one among
// them is laid out so that what Qt works out for it is taken for its first edit. (The others are
// laid out for showing by the painting, or, with word wrap on, by the counting.)
void layOutLastForShowing(QTextDocument &document, int viewHeight)
{
    auto *layout = qobject_cast<HugeParagraphLayout *>(document.documentLayout());
    if (!layout)
        return;
    qreal height = 0;
    for (QTextBlock block = document.lastBlock(); block.isValid() && height <= viewHeight;
         block = block.previous()) {
        layout->layOutForShowing(block);
        height += layout->blockBoundingRect(block).height();
    }
}

} // namespace

RichEditControl::RichEditControl(QWidget *parent) : QPlainTextEdit(parent)
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(editorAccessible);
    setTabChangesFocus(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // A document of the editor's own layout in place of the one the editor came with.
    showText(QString());
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { keepGlyphsOfHugeParagraph(textCursor().block()); });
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
    return int(counts_.total()) - lastLineEmpty;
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
        const DisplayedLineCounts::BlockShowingLine showing = counts_.blockShowing(index);
        if (showing.block < 0)
            return {};
        const QString paragraph = document()->findBlockByNumber(showing.block).text();
        const LineSpan span =
            displayedLineOf(paragraph, counts_.geometry(), index - showing.firstLine);
        if (span.length < 0)
            return {};
        text = paragraph.mid(span.start, std::min<qsizetype>(span.length, kLineReadLimit));
    }
    text.truncate(kLineReadLimit);
    return cp1252::encode(utf16(text));
}

QStringList RichEditControl::displayedLines() const
{
    const int count = lineCount();
    QStringList lines;
    lines.reserve(count);
    const bool wrapped = wordWrap();
    for (QTextBlock block = document()->begin(); block.isValid() && lines.size() < count;
         block = block.next()) {
        const QString paragraph = block.text();
        if (!wrapped) {
            lines.append(paragraph.left(kLineReadLimit));
            continue;
        }
        const int shown = counts_.countOf(block.blockNumber());
        const std::vector<LineSpan> spans =
            DisplayedLineCounts::spansOf(paragraph, counts_.geometry(), shown);
        for (int i = 0; i < shown && lines.size() < count; ++i) {
            if (std::size_t(i) >= spans.size()) {
                lines.append(QString());
                continue;
            }
            const LineSpan span = spans[std::size_t(i)];
            lines.append(
                paragraph.mid(span.start, std::min<qsizetype>(span.length, kLineReadLimit)));
        }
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

void RichEditControl::takeDecodedText(QString text, WorkSteps *work)
{
    // Shown before the other cores are busy with counting, which would hold up its painting.
    if (work)
        work->beforeBlockingStep(double(text.size()) * kSecondsPerCharacterTakenIn, 30);
    // A long wrapped text needs the vertical scroll bar: shown before the editor takes the new
    // text, which is then laid out and counted once, at the width it keeps. Back to "as needed"
    // when done, whether the text was taken or not.
    struct ScrollBarAhead {
        QAbstractScrollArea &area;
        explicit ScrollBarAhead(QAbstractScrollArea &editor) : area(editor)
        {
            area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        ~ScrollBarAhead() { area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); }
        ScrollBarAhead(const ScrollBarAhead &) = delete;
        ScrollBarAhead &operator=(const ScrollBarAhead &) = delete;
    };
    std::optional<ScrollBarAhead> scrollBarAhead;
    if (wordWrap() && text.size() >= kNeedsScrollBarFrom)
        scrollBarAhead.emplace(*this);
    // The paragraphs are counted on the other cores while a document of its own takes the text
    // in, at the width the editor has then.
    std::optional<ParagraphLineCount> count;
    LineGeometry countedAt;
    if (wordWrap()) {
        countedAt =
            text.size() >= kNeedsScrollBarFrom ? geometryWithScrollBar() : currentGeometry();
        count.emplace(text, u'\n', countedAt, DisplayedLineCounts::kHugeParagraph,
                      kThreadsCountingWhileFilling);
    }
    showText(text);
    text = QString();
    scrollBarAhead.reset();
    settleScrollBars();
    if (count) {
        // Without work to show it on, collectCounts() below waits.
        if (work)
            work->waitFor([&](int milliseconds) { return count->waitFor(milliseconds); },
                          [&] { return 60 + int(40 * count->progress()); });
        if (currentGeometry() == countedAt) {
            counts_.setGeometry(countedAt);
            counts_.fillUncounted(0, count->collectCounts());
        }
        count.reset();
        updateCounts(work);
    }
    emit changed();
}

std::unique_ptr<LineCountPreparation> RichEditControl::prepareForDecodedText() const
{
    if (!wordWrap())
        return nullptr;
    return std::make_unique<LineCountPreparation>(currentGeometry());
}

std::unique_ptr<QTextDocument> RichEditControl::emptyDocumentLikeShown() const
{
    const QTextDocument *shown = document();
    auto empty = std::make_unique<QTextDocument>();
    empty->setDocumentLayout(new HugeParagraphLayout(empty.get()));
    empty->setDefaultFont(shown->defaultFont());
    empty->setDefaultTextOption(shown->defaultTextOption());
    empty->setDocumentMargin(shown->documentMargin());
    empty->setMaximumBlockCount(shown->maximumBlockCount());
    empty->setIndentWidth(shown->indentWidth());
    empty->setUseDesignMetrics(shown->useDesignMetrics());
    return empty;
}

void RichEditControl::showText(const QString &text)
{
    QTextDocument *const previous = document();
    const int previousLength = previous->characterCount() - 1;
    const bool previousUndo = previous->isUndoRedoEnabled();
    // The editor deletes a document of its own when it takes another: made ours, it stays for
    // taking it back, and is deleted here once the new text is in.
    previous->setParent(this);
    // The editor takes the new document empty, and the text goes in there: taking it filled, the
    // editor would make a layout object for every paragraph (QPlainTextDocumentLayout's
    // relayout), costing time and memory per paragraph; filled in place, only those shown get
    // one. The editor keeps its text until the new one is complete: a failure on the way (memory
    // running out) gives it back its previous document.
    if (auto *layout = qobject_cast<HugeParagraphLayout *>(previous->documentLayout()))
        layout->dropKept();
    std::unique_ptr<QTextDocument> fresh = emptyDocumentLikeShown();
    fresh->setParent(this);
    // An empty paragraph before the text, for the editor's cursor: it stays at the start while
    // the text goes in after it, and is there, unmoved, once the paragraph goes. Moved, the
    // cursor would lay out the paragraph it is moved into, a huge first one before its
    // progress is shown.
    fresh->setUndoRedoEnabled(false);
    QTextCursor(fresh.get()).insertBlock();
    // Connected before the editor takes it, so that the editor hears each change first.
    connectDocument(*fresh);
    setDocument(fresh.get());
    try {
        // Nobody hears the fill: the change notification and the screen reader's update come
        // once, for the whole text. Nor does the editor hear its layout: on every change of the
        // size it would lay out the paragraphs at the end for the scroll range, a huge one each
        // time; the scroll bars follow the whole text once it is in.
        const QSignalBlocker quiet(fresh.get());
        const QSignalBlocker quietLayout(fresh->documentLayout());
        // Two empty paragraphs after the text while it goes in: the plain-text layout lays out at
        // once a paragraph that an edit leaves as the only one, or the one before a single new
        // paragraph at the end.
        QTextCursor cursor(fresh.get());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.insertBlock();
        cursor.insertBlock();
        cursor.endEditBlock();
        // Removing the paragraph before the text has the plain-text layout lay out at once the
        // first one, which takes the layout of that first paragraph: kept with its glyphs
        // cached, what Qt works out there for a huge one is taken for its first edit.
        if (qtinternals::canReadTextPieces())
            for (QTextBlock block = fresh->firstBlock(); block.isValid() && block.blockNumber() < 2;
                 block = block.next())
                block.layout()->setCacheEnabled(true);
        removeCharacters(*fresh, fresh->characterCount() - 3, 2);
        removeCharacters(*fresh, 0, 1);
    } catch (...) {
        setDocument(previous);
        throw;
    }
    QTextDocument *const taken = fresh.release();
    layOutLastForShowing(*taken, viewport()->height());
    // What the editor did not hear of, once for the whole text: its scroll range then lays out
    // the paragraphs at the end once.
    QAbstractTextDocumentLayout *const layout = taken->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    emit layout->update(QRectF(0, -taken->documentMargin(), 1e9, 1e9));
    taken->setUndoRedoEnabled(previousUndo);
    taken->setModified(false);
    previous->disconnect(this);
    delete previous;
    forgetCounts();
    // The screen reader hears the new text once, as for any other change of the whole text: the
    // text given, shared, which is the document's text as the reader reads it (one LF a break).
    // A copy taken from the document would cost as much memory again as the text itself.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent update(this, 0, QString(previousLength, u' '), text);
        QAccessible::updateAccessibility(&update);
    }
}

void RichEditControl::connectDocument(QTextDocument &document)
{
    connect(&document, &QTextDocument::contentsChange, this, &RichEditControl::followChange);
    connect(&document, &QTextDocument::contentsChanged, this, &RichEditControl::finishEdit);
}

void RichEditControl::setTextLimit(qint64 limit)
{
    limit_ = limit <= 0 ? kMaximumTextLimit : std::min(limit, kMaximumTextLimit);
}

void RichEditControl::setEditorFont(const FontDescription &font, WorkSteps *work)
{
    font_ = font;
    const QFont qfont = toQFont(font);
    // A big text is counted on the other cores while the editor takes the new font, at the
    // width it has now and the font as the editor will hold it (its unset attributes from the
    // present one); should the scroll bars then leave another width, it is counted again.
    std::optional<DisplayedLineCounts::Ahead> ahead;
    if (wordWrap()) {
        LineGeometry expected = currentGeometry();
        expected.font = qfont.resolve(this->font());
        if (!(expected == counts_.geometry()))
            ahead = DisplayedLineCounts::countAhead(*document(), expected);
    }
    setFont(qfont);
    updateColours();
    // Counted now, once the scroll bars have followed the new line heights.
    settleScrollBars();
    if (wordWrap())
        updateCounts(work, std::move(ahead));
}

bool RichEditControl::wordWrap() const
{
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void RichEditControl::setWordWrap(bool on, WorkSteps *work)
{
    if (on == wordWrap())
        return;
    const bool hadFocus = hasFocus();
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setTextLimit(0);
    if (hadFocus)
        setFocus();
    // The rewrapped text may need a scroll bar, or no longer: count at the width it leaves.
    settleScrollBars();
    if (on)
        updateCounts(work);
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

void RichEditControl::followChange(int from, int removed, int added)
{
    // Qt lays the document out (documentChanged) right after telling the change: the layout's
    // part is done here, in its place in the order, and Qt's call then finds nothing to do.
    auto *layout = qobject_cast<HugeParagraphLayout *>(document()->documentLayout());
    // 1. A huge paragraph's analysis is carried over the change.
    if (layout)
        layout->carryAnalysis(from, removed, added);
    // 2. The blocks from the one holding from to the one holding from + added are new or
    // changed; those after them are the old ones, shifted by the change in the number of
    // blocks. Huge ones among them keep their glyphs, before they are laid out again.
    const QTextDocument *doc = document();
    QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + added);
    if (!first.isValid())
        first = doc->lastBlock();
    if (!last.isValid())
        last = doc->lastBlock();
    for (QTextBlock block = first;; block = block.next()) {
        keepGlyphsOfHugeParagraph(block);
        if (block == last || !block.isValid())
            break;
    }
    // 3. The changed paragraphs are laid out again.
    if (layout)
        layout->layOutEdit(from, removed, added);
    // 4. Their counts are marked for counting.
    counts_.noteChange(first.blockNumber(), last.blockNumber() - first.blockNumber() + 1,
                       doc->blockCount());
}

void RichEditControl::finishEdit()
{
    // 5. The scroll bars follow the new size, which may change the width lines are shown at.
    settleScrollBars();
    // 6. The marked paragraphs are counted, at that width.
    if (wordWrap())
        updateCounts();
    // 7. The change notification, which the panel shows from.
    emit changed();
}

void RichEditControl::prepareCursorParagraph()
{
    const QTextBlock block = textCursor().block();
    if (!wordWrap() && block.layout()->lineCount() > 0)
        keepGlyphsOfHugeParagraph(block);
}

void RichEditControl::forgetCounts() const
{
    counts_.forget(document()->blockCount());
}

void RichEditControl::updateCounts(WorkSteps *work,
                                   std::optional<DisplayedLineCounts::Ahead> ahead) const
{
    counts_.update(*document(), currentGeometry(), work, std::move(ahead));
}

void RichEditControl::settleScrollBars()
{
    // The scroll bars follow a new text size through queued calls: a range, then the bar's
    // visibility, which changes the viewport's width and with it the lines. After a new font
    // the editor would set the range only when it next paints; ask for it now.
    // The layout's word on the document's size is what the editor sets its ranges from.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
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

    prepareCursorParagraph();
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
    prepareCursorParagraph();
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
    prepareCursorParagraph();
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

void RichEditControl::paintEvent(QPaintEvent *event)
{
    // A paragraph so long that Qt's painting of all its one line would cost a keystroke's time
    // is painted from the part of the line in view.
    if (!wordWrap() && !qtinternals::canReadTextPieces() && !backgroundVisible()) {
        // Without a way into Qt's layout data: painted from layouts of the parts in view.
        ViewToPaint view;
        view.viewport = viewport();
        view.firstVisible = firstVisibleBlock();
        view.contentOffset = contentOffset();
        view.context = getPaintContext();
        view.palette = palette();
        view.editable = !isReadOnly();
        view.selectableByKeyboard = textInteractionFlags() & Qt::TextSelectableByKeyboard;
        view.overwriteMode = overwriteMode();
        view.cursorWidth = cursorWidth();
        if (paintShowingHugeLinesInPart(view, event->rect(), kPaintedInPartFrom))
            return;
    }
    std::list<qtinternals::PaintedLinePart> parts;
    auto *layout = qobject_cast<HugeParagraphLayout *>(document()->documentLayout());
    const QPointF offset = contentOffset();
    const QRect painted = event->rect();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (layout)
            layout->layOutForShowing(block);
        const QRectF place = blockBoundingGeometry(block).translated(offset);
        if (place.top() > painted.bottom())
            break;
        if (!wordWrap() && block.isVisible() && block.length() > kPaintedInPartFrom)
            parts.emplace_back(*block.layout(), painted.left() - offset.x(),
                               painted.right() + 1 - offset.x());
    }
    QPlainTextEdit::paintEvent(event);
}
