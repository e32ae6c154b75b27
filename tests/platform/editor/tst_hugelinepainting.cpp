// With word wrap off, a paragraph of hundreds of thousands of characters is one line: the
// editor keeps its glyphs across keys and paints only the part of it in view. What it shows,
// cursor and selection included, is what a plain editor shows of the same text at the same
// place, and its scroll range is the plain editor's. A font without kerning, so that the
// editor's own cuts between the line's items change no glyph's place.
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

std::string oneLine(int length)
{
    const char *const words[] = {"Straße ", "der ", "AV ", "Eichhörnchen, ", "To ", "x "};
    std::string text;
    for (int i = 0; int(text.size()) < length; ++i)
        text += cp1252::encode(QString::fromUtf8(words[i * 7 % 6]).toStdU16String());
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
        QTest::newRow("the middle, the cursor far before it") << 0.5 << 0.0 << 0.0 << "";
        QTest::newRow("the middle, the cursor far after it") << 0.5 << 1.0 << 1.0 << "";
        QTest::newRow("the middle, a selection across it") << 0.5 << 0.1 << 0.9 << "";
        QTest::newRow("the middle, a selection from within it") << 0.5 << 0.5 << 0.9 << "";
        QTest::newRow("the start, the cursor there") << 0.0 << 0.0 << 0.0 << "";
        QTest::newRow("across two items, a selection") << -2.0 << 0.4 << 0.6 << "";
        QTest::newRow("the end, the cursor there") << 1.0 << 1.0 << 1.0 << "";
        QTest::newRow("the middle, typed there") << -1.0 << 0.5 << 0.5 << "AV To x";
        QTest::newRow("the end, typed there") << -1.0 << 1.0 << 1.0 << "Ende";
        QTest::newRow("the end, a word taken back") << -1.0 << 0.999 << 1.0 << "\b";
    }
    void showsWhatAPlainEditorShows()
    {
        QFETCH(double, scrolled);
        QFETCH(double, anchor);
        QFETCH(double, cursor);
        QFETCH(QString, typed);
        RichEditControl editor;
        FontDescription font = editor.editorFont();
        font.name = "Liberation Mono";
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
        const std::string bytes = oneLine(300000);
        editor.setText(bytes);
        plain.setPlainText(editor.document()->toPlainText());
        const int length = plain.document()->characterCount() - 1;
        for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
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
