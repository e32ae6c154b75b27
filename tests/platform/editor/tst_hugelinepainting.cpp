// With word wrap off, a paragraph of hundreds of thousands of characters is one line: the
// editor paints only the part of it in view (from the glyphs it keeps across keys, or, built on
// Qt's public API, from a layout of its own of the words in view). What it shows, cursor and
// selection included, is what a plain editor shows of the same text at the same place, and its
// scroll range is the plain editor's. A font without kerning, so that the editor's own cuts
// between the line's items change no glyph's place, but for one row.
#include "platform/editor/RichEditControl.h"
#include "support/HugeParagraphThreshold.h"

#include "document/Cp1252.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

std::string oneLine(int length, bool tabs = false)
{
    const char *const words[] = {"Straße ", "der ", "AV ", "Eichhörnchen, ", "To ", "x "};
    std::string text;
    for (int i = 0; int(text.size()) < length; ++i) {
        text += cp1252::encode(QString::fromUtf8(words[i * 7 % 6]).toStdU16String());
        if (tabs && i % 5 == 0)
            text += '\t';
    }
    text.resize(std::size_t(length));
    return text;
}

// The viewport as painted now, the cursor on (it does not blink here).
QImage shown(QPlainTextEdit &editor)
{
    editor.activateWindow();
    editor.setFocus();
    if (!QTest::qWaitFor([&] { return editor.hasFocus() && editor.window()->isActiveWindow(); }))
        return {};
    editor.viewport()->repaint();
    return editor.viewport()->grab().toImage();
}

} // namespace

class HugeLinePaintingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setCursorFlashTime(0);
        HugeParagraphThreshold::set(100000);
    }
    void cleanupTestCase() { HugeParagraphThreshold::reset(); }

    void showsWhatAPlainEditorShows_data()
    {
        // Of the scroll range; -1 for where the editor scrolled to show the cursor, -2 for an
        // end of Qt's items in the middle of the view.
        QTest::addColumn<double>("scrolled");
        QTest::addColumn<double>("anchor"); // of the text
        QTest::addColumn<double>("cursor");
        QTest::addColumn<QString>("typed");
        // "overwrite", "read-only", "tabs" in the line, "two paragraphs": a short one after it,
        // "kerned": a font with kerning and glyphs of fractional widths.
        QTest::addColumn<QString>("mode");
        const auto row = [](const char *name, double scrolled, double anchor, double cursor,
                            const char *typed, const char *mode = "") {
            QTest::newRow(name) << scrolled << anchor << cursor << QString::fromUtf8(typed)
                                << QString::fromUtf8(mode);
        };
        row("the middle, the cursor far before it", 0.5, 0.0, 0.0, "");
        row("the middle, the cursor far after it", 0.5, 1.0, 1.0, "");
        row("the middle, a selection across it", 0.5, 0.1, 0.9, "");
        row("the middle, a selection from within it", 0.5, 0.5, 0.9, "");
        row("the start, the cursor there", 0.0, 0.0, 0.0, "");
        row("across two items, a selection", -2.0, 0.4, 0.6, "");
        row("the end, the cursor there", 1.0, 1.0, 1.0, "");
        row("the middle, typed there", -1.0, 0.5, 0.5, "AV To x");
        row("the end, typed there", -1.0, 1.0, 1.0, "Ende");
        row("the end, a word taken back", -1.0, 0.999, 1.0, "\b");
        row("the middle, overwriting", -1.0, 0.5, 0.5, "AV", "overwrite");
        row("the middle, read-only, a selection", 0.5, 0.45, 0.55, "", "read-only");
        row("the middle, tabs in view", 0.5, 0.4, 0.6, "", "tabs");
        row("the middle, a kerned font", 0.5, 0.45, 0.55, "", "kerned");
        row("the end, a selection into the next paragraph", 1.0, 0.9, 1.0, "", "two paragraphs");
        row("the start, a selection from the next paragraph", 0.0, 1.0, 0.0001, "",
            "two paragraphs");
    }
    void showsWhatAPlainEditorShows()
    {
        QFETCH(double, scrolled);
        QFETCH(double, anchor);
        QFETCH(double, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, mode);
        RichEditControl editor;
        FontDescription font = editor.editorFont();
        font.name = mode == u"kerned" ? "Liberation Sans" : "Liberation Mono";
        editor.setEditorFont(font);
        editor.setWordWrap(false);
        QPlainTextEdit plain;
        plain.setFont(editor.font());
        plain.setPalette(editor.palette());
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
            each->resize(420, 200);
            each->show();
            QVERIFY(QTest::qWaitForWindowExposed(each));
        }
        std::string bytes = oneLine(300000, mode == u"tabs");
        if (mode == u"two paragraphs")
            bytes += "\r\nkurz";
        editor.setText(bytes);
        plain.setPlainText(editor.document()->toPlainText());
        const int length = plain.document()->characterCount() - 1;
        if (mode == u"read-only") {
            editor.setReadOnly(true);
            plain.setReadOnly(true);
            plain.setTextInteractionFlags(editor.textInteractionFlags());
        }
        for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
            each->setOverwriteMode(mode == u"overwrite");
            QTextCursor place = each->textCursor();
            place.setPosition(int(anchor * length));
            place.setPosition(int(cursor * length), QTextCursor::KeepAnchor);
            each->setTextCursor(place);
            QCoreApplication::processEvents();
            if (typed == u"\b")
                QTest::keyClick(each, Qt::Key_Backspace);
            else if (!typed.isEmpty())
                QTest::keyClicks(each, typed);
            QCoreApplication::processEvents();
        }
        QCOMPARE(editor.toPlainText(), plain.toPlainText());
        QCOMPARE(editor.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
        for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
            QScrollBar *bar = each->horizontalScrollBar();
            if (scrolled >= 0)
                bar->setValue(int(scrolled * bar->maximum()));
            if (scrolled == -2) {
                // Qt cuts a paragraph's items every 4 096 characters.
                QTextCursor end(each->document());
                end.setPosition(4096 * 37);
                bar->setValue(bar->value() + each->cursorRect(end).x() -
                              each->viewport()->width() / 2);
            }
        }
        QCOMPARE(editor.horizontalScrollBar()->value(), plain.horizontalScrollBar()->value());
        const QImage ours = shown(editor);
        const QImage theirs = shown(plain);
        QVERIFY(!ours.isNull() && !theirs.isNull());
        if (ours != theirs) {
            ours.save(QDir::temp().filePath(QStringLiteral("hugeline-ours.png")));
            theirs.save(QDir::temp().filePath(QStringLiteral("hugeline-plain.png")));
        }
        QVERIFY2(ours == theirs, "the editor shows otherwise than a plain editor (see "
                                 "hugeline-ours.png and hugeline-plain.png in the temporary "
                                 "folder)");
    }
};

QTEST_MAIN(HugeLinePaintingTest)
#include "tst_hugelinepainting.moc"
