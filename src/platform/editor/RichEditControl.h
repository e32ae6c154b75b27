#pragma once
// The editor control: a plain-text editor holding the document's Windows-1252 text.
// It keeps the length and the displayed-line count current in time proportional to each change,
// and raises its change notification synchronously after every change of the text.
// The displayed lines of every paragraph are counted with layouts of their own, thrown away at
// once, so that the editor itself lays out only what it shows.
#include "platform/app/QtFonts.h"
#include "platform/editor/DisplayedLineCounts.h"
#include "platform/editor/ParagraphLines.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WorkSteps;

class RichEditControl : public QPlainTextEdit {
    Q_OBJECT
public:
    // The limit after a load, and the control's default.
    static constexpr qint64 kMaximumTextLimit = 2147483632;
    // The longest part of a displayed line that reading a line gives.
    static constexpr int kLineReadLimit = 4096;

    explicit RichEditControl(QWidget *parent = nullptr);

    // The whole text as Windows-1252 bytes, each line break CR LF.
    std::string text() const;
    // The length of text(), in constant time.
    qint64 textLength() const;
    // The number of displayed lines, less one when the last of them is empty.
    int lineCount() const;
    // Displayed line i without its line break, at most its first kLineReadLimit characters.
    std::string line(int index) const;
    // Every displayed line in order, each as line() gives it, lineCount() of them; each
    // paragraph is laid out once.
    QStringList displayedLines() const;

    void clearText();
    // Replaces the whole text; the bytes are Windows-1252 with CR LF, LF or CR line breaks.
    void setText(std::string_view bytes);
    // Replaces the whole text with one decoded from a file (every line break one LF, each
    // character one the editor may hold). Its paragraphs are counted on the other cores while
    // the editor takes it in; the change notification runs once. The percentages given to work
    // continue those of reading the file.
    void takeDecodedText(QString text, WorkSteps *work = nullptr);
    // Sets up on another thread what counting a text needs first, while the caller reads the
    // text that takeDecodedText() is given next; kept until then. Null with word wrap off.
    std::unique_ptr<LineCountPreparation> prepareForDecodedText() const;

    // 0 asks for the control's default.
    void setTextLimit(qint64 limit);
    qint64 textLimit() const { return limit_; }

    const FontDescription &editorFont() const { return font_; }
    // Recounts the displayed lines; work shows how long that takes.
    void setEditorFont(const FontDescription &font, WorkSteps *work = nullptr);

    bool wordWrap() const;
    // Switching rebuilds the editor: the text is put back, the change notification runs, and the
    // text limit is the default again.
    void setWordWrap(bool on, WorkSteps *work = nullptr);
    void setReadOnly(bool on);

signals:
    void changed();
    // Desktop virtual key code and modifiers, before the editor acts on the key.
    void keyDown(std::uint16_t key, Qt::KeyboardModifiers modifiers);
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A new document with the settings of the editor's own.
    std::unique_ptr<QTextDocument> emptyDocumentLikeShown() const;
    // Shows text (every line break one LF) in a new document in place of the current one, which
    // is deleted; should that fail, the current one stays.
    void showText(const QString &text);
    // Connects the editor to a document it is about to take, as the first to hear its changes.
    void connectDocument(QTextDocument &document);
    // An edit is followed in one order, written here and not left to the order in which the
    // document's receivers were connected. As each change is told (contentsChange), before
    // anyone else hears of it: the analysis of a huge paragraph carried over it, the changed
    // paragraphs laid out again, their counts marked. Once the edit is complete
    // (contentsChanged, once for an edit of several changes, and for one that changed nothing):
    // the scroll bars settled, the counts brought up to date, the change notification.
    void followChange(int from, int removed, int added);
    void finishEdit();
    // Before an edit: with word wrap off, a huge paragraph holding the cursor that Qt laid out
    // anew (at a new width, for the scroll range or the cursor) gives its analysis and glyphs
    // to the layout, so that the edit need not wait for Qt to work them out again.
    void prepareCursorParagraph();
    void forgetCounts() const;
    // Counts what is not counted yet at the geometry the editor lays out with now.
    void updateCounts(WorkSteps *work = nullptr,
                      std::optional<DisplayedLineCounts::Ahead> ahead = std::nullopt) const;
    // Lets the scroll bars follow the text, so that counting happens at the width it is shown at.
    void settleScrollBars();
    LineGeometry currentGeometry() const;
    // The geometry once the vertical scroll bar shows, as it does for any long wrapped text.
    LineGeometry geometryWithScrollBar() const;

    // How many more characters the limit lets in when replacing the selection.
    qint64 roomFor(qint64 inserted) const;
    void updateColours();

    FontDescription font_;
    qint64 limit_ = kMaximumTextLimit;
    // Counted with word wrap on; lineCount() const brings them up to date.
    mutable DisplayedLineCounts counts_;
};
