#pragma once
// The editor control: a plain-text editor holding the document's Windows-1252 text.
// It keeps the length and the displayed-line count current in time proportional to each change,
// and raises its change notification synchronously after every change of the text.
// The displayed lines of every paragraph are counted with layouts of their own, thrown away at
// once, so that the editor itself lays out only what it shows.
#include "platform/editor/ParagraphLines.h"
#include "platform/editor/QtFonts.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LongWork;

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
    // Every displayed line in order, each as line(i) gives it. // replaced on merge
    QStringList displayedLines() const;

    void clearText();
    // Replaces the whole text; the bytes are Windows-1252 with CR LF, LF or CR line breaks.
    void setText(std::string_view bytes);
    // Reads a text file into the editor; the editor keeps its text when reading fails. The file
    // is read on another thread and the window takes no input until the text is in (LongWork).
    void loadFromFile(const QString &path);
    // The bytes are built here in one pass and written on another thread.
    void saveToFile(const QString &path) const;

    // 0 asks for the control's default.
    void setTextLimit(qint64 limit);
    qint64 textLimit() const { return limit_; }

    const FontDescription &editorFont() const { return font_; }
    void setEditorFont(const FontDescription &font);

    bool wordWrap() const;
    // Switching rebuilds the editor: the text is put back, the change notification runs, and the
    // text limit is the default again.
    void setWordWrap(bool on);
    void setReadOnly(bool on);
    // Loading and saving always exchange plain text; kept for the design's setting.
    void setPlainTextMode(bool on) { plainText_ = on; }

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

private:
    void noteContentsChange(int from, int removed, int added);
    void finishContentsChange();
    // Replaces the counts of oldSpan blocks from block first by newSpan uncounted ones.
    void spliceCounts(int first, int oldSpan, int newSpan);
    void forgetCounts() const;
    // Counts what is not counted yet at the geometry the editor lays out with now.
    void updateCounts(LongWork *work = nullptr) const;
    void countSerially(int first, int end, LongWork *work) const;
    void takeCounts(int first, const std::vector<int> &counts) const;
    // Lets the scroll bars follow the text, so that counting happens at the width it is shown at.
    void settleScrollBars();
    LineGeometry currentGeometry() const;
    // The geometry once the vertical scroll bar shows, as it does for any long wrapped text.
    LineGeometry geometryWithScrollBar() const;
    // The block showing displayed line index and the number of its first line.
    QTextBlock blockOfLine(int index, int &firstLine) const;

    // How many more characters the limit lets in when replacing the selection.
    qint64 roomFor(qint64 inserted) const;
    void updateColours();

    FontDescription font_;
    qint64 limit_ = kMaximumTextLimit;
    bool plainText_ = true;
    // Displayed lines per block with word wrap on, at countedFor_; -1 where not counted yet.
    // Kept while word wrap is off, so that switching it on again counts only what changed.
    mutable std::vector<int> counts_;
    mutable qint64 countedTotal_ = 0;
    mutable qint64 uncounted_ = 0;
    // The blocks [dirtyFrom_, dirtyEnd_) hold every uncounted one.
    mutable int dirtyFrom_ = 0;
    mutable int dirtyEnd_ = 0;
    mutable LineGeometry countedFor_;
    // Where line() found its last block, so that reading the lines in order stays cheap.
    mutable int cachedBlock_ = 0;
    mutable int cachedFirstLine_ = 0;
    bool loading_ = false;
};
