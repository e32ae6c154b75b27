// A huge paragraph is laid out again after an edit only around it: whatever the editor does
// with it, it shows, moves the cursor and holds exactly what a plain editor does with the same
// keys. Paragraphs count as huge from a few thousand characters here, so that a run is quick.
#include "platform/editor/RichEditControl.h"
#include "support/FreshAnalysis.h"
#include "support/HugeParagraphProbe.h"
#include "support/HugeParagraphThreshold.h"
#include "support/QtPrivateBuild.h"

#include "document/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <random>

namespace {

// Runs RichEditControl through edits and compares what it holds, lays out and reports with a
// reference: a QPlainTextEdit driven alike, its own settled state, or a fresh analysis of the
// paragraph. The helpers read lines straight from the documents' text layouts, so both editors are
// measured in the same way. The threshold below is put in force before the first test and taken
// back after the last, and the long texts are built as multiples of it, so they start well above
// it. Each test makes its own editors, shows them before loading text, and lets pending events run
// before it compares.
constexpr qsizetype kHugeFrom = 3000;

// Turns a whole layout into text, so that two editors compare as strings and a failure can print
// both. A line reads start+length@y/height/natural width: " 40+38@17/17/431" is a line of 38
// characters from position 40 of its paragraph. Positions and y count from the paragraph, not from
// the document.
QString linesOf(QPlainTextEdit &editor)
{
    QString lines;
    const QTextDocument *doc = editor.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Called for its side effect: a plain text document lays a paragraph out only when its
        // rectangle is asked for. Without this, a paragraph not yet displayed would have no lines
        // to list.
        doc->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        lines += QStringLiteral("block %1:").arg(block.blockNumber());
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines += QStringLiteral(" %1+%2@%3/%4/%5")
                         .arg(line.textStart())
                         .arg(line.textLength())
                         .arg(line.y())
                         .arg(line.height())
                         .arg(line.naturalTextWidth());
        }
        lines += u'\n';
    }
    return lines;
}

// What the count says: every displayed line, less one when the last is empty.
int shownLines(QPlainTextEdit &editor)
{
    int lines = 0;
    const QTextDocument *doc = editor.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);
        lines += block.layout()->lineCount();
    }
    // A block's length counts its separator, so an empty last paragraph has length 1 and
    // contributes one line, which is taken off here. "a\n" has two lines and gives 1; an empty
    // document gives 0, which callers must expect.
    return doc->lastBlock().length() <= 1 ? lines - 1 : lines;
}

// Finds a displayed line by its number in the whole document and encodes it as the editor does. It
// does not lay paragraphs out itself, so shownLines must have run on the same editor first, or
// paragraphs without a layout would be skipped. An index past the last line gives an empty string.
std::string shownLine(QPlainTextEdit &editor, int index)
{
    const QTextDocument *doc = editor.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (index < layout->lineCount()) {
            const QTextLine line = layout->lineAt(index);
            const QString text = block.text().mid(line.textStart(), line.textLength());
            return cp1252::encode(std::u16string_view(
                reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())));
        }
        // What is left is the index within the paragraphs that follow: with paragraphs of 3 and 2
        // lines, index 4 becomes 1, the second line of the second paragraph.
        index -= layout->lineCount();
    }
    return {};
}

} // namespace

// Qt Test runs each test slot once for each row added by the slot of the same name ending in
// _data. Editors are local to a run, so one row's edits and settings do not reach the next; the
// threshold is what the rows share.
class HugeParagraphLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { HugeParagraphThreshold::set(kHugeFrom); }
    void cleanupTestCase() { HugeParagraphThreshold::reset(); }

    // The change notification sees the text as the edit left it: an edit that brings the
    // vertical scroll bar has it shown, and the count taken at the width it leaves, by the time
    // the panel reads them; the same where the edit's paragraph is laid out again in part.
    void notificationSeesTheEditLaidOut_data()
    {
        QTest::addColumn<bool>("huge");
        QTest::newRow("short paragraphs") << false;
        QTest::newRow("huge paragraph") << true;
    }
    // Shrinks the window until the text just fits without a scroll bar, makes one edit that
    // overflows it, and records what the editor reports from inside the notification. Those
    // records are then compared with the state after the event loop has run.
    void notificationSeesTheEditLaidOut()
    {
        QFETCH(bool, huge);
        QString text;
        // Fewer lines than a window of 2000 pixels shows.
        while (text.size() < (huge ? 2 * kHugeFrom : 1500))
            text += huge ? QStringLiteral("Eichhörnchen an der Straße ")
                         : QStringLiteral("Eichhörnchen an der Straße\n");
        RichEditControl editor;
        editor.resize(465, 2000);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setText(cp1252::encode(std::u16string_view(
            reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()))));
        QScrollBar *bar = editor.verticalScrollBar();
        // As tall as the text, without the scroll bar.
        int height = 2000;
        // Ten pixels at a time until the bar appears, then one step back: if it first shows at
        // 940, the window is set to 950. The events must run in each round for the resize to take
        // effect. The lower limit ends the loop if the bar never comes; the check of barShown then
        // fails instead of the test hanging.
        while (!bar->isVisible() && height > 100) {
            height -= 10;
            editor.resize(465, height);
            QCoreApplication::processEvents();
        }
        editor.resize(465, height + 10);
        // The bar must be gone before the edit, otherwise the notification would see one that the
        // edit did not bring.
        QTRY_VERIFY(!bar->isVisible());

        // Start values that no correct notification leaves behind, so the checks below also fail
        // if the signal never comes.
        bool barShown = false;
        int barMaximum = -1;
        int count = -1;
        connect(&editor, &RichEditControl::changed, this, [&] {
            barShown = bar->isVisible();
            barMaximum = bar->maximum();
            count = editor.lineCount();
        });
        QTextCursor end(editor.document());
        end.movePosition(QTextCursor::End);
        // Either insertion adds more height than the ten pixels to spare: 240 characters to the
        // huge paragraph, or three new paragraphs to the short ones.
        end.insertText(huge ? QStringLiteral("Verabredung ").repeated(20)
                            : QStringLiteral("\nVerabredung").repeated(3));
        // Checked before any events run: the value has to come from a notification sent during the
        // insertion itself, not from a later layout pass.
        QVERIFY(barShown);
        QCoreApplication::processEvents();
        QVERIFY(bar->isVisible());
        QCOMPARE(barMaximum, bar->maximum());
        // shownLines lays out what is still missing at the final width, so a count taken at the
        // width before the bar appeared would differ wherever the narrower text wraps into more
        // lines.
        QCOMPARE(count, shownLines(editor));
    }

    // Keys, edits, undo, selections, new widths, fonts and word wrap on a huge paragraph, each
    // step given to the editor and to a plain editor alike, and after each one the same text,
    // cursor, selection and lines in both, and the counts and lines the editor reports.
    void editsShowWhatAPlainEditorShows_data()
    {
        // The seed fixes the texts and the steps alike. A failure names its seed and step, and
        // running the same row again repeats it.
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("amongOthers");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("alone") << 20261225u << false << false;
        QTest::newRow("among short paragraphs") << 20261226u << true << false;
        // Word wrap off, the paragraph's glyphs kept: in a font without kerning the cuts between
        // its items, which differ from Qt's, change nothing a plain editor would show.
        QTest::newRow("one line kept") << 20261227u << false << true;
        QTest::newRow("one line kept among short paragraphs") << 20261228u << true << true;
    }
    void editsShowWhatAPlainEditorShows()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, amongOthers);
        QFETCH(bool, oneLine);
        std::mt19937 random(seed);
        // Gives 0 to n - 1. n must be above zero, as the remainder by zero is undefined; callers
        // with a count that may be zero check it first or add one.
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // The empty entry puts spaces side by side, and the longest one may have to be broken
        // inside the word at narrow widths. The characters must exist in code page 1252, since the
        // editor's text is compared in that encoding.
        const char *const words[] = {"der",
                                     "Straße",
                                     "ab",
                                     "Eichhörnchen",
                                     "x",
                                     "Verabredung",
                                     ";",
                                     "",
                                     "Donaudampfschifffahrtsgesellschaftskapitän",
                                     "\t",
                                     "(1.000,50)",
                                     "„Zitat“ €"};
        const auto someWords = [&](int most) {
            QString text;
            for (int i = 0, n = 1 + pick(most); i < n; ++i) {
                const QString word = QString::fromUtf8(words[pick(int(std::size(words)))]);
                // Kept glyphs are given up for a tab.
                text += oneLine && word == u"\t" ? QStringLiteral("x") : word;
                text += pick(8) == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
            }
            return text;
        };
        // At least 9000 characters without a line break, so one paragraph. Splitting it in two
        // with Return still leaves a part above the threshold, and later steps keep meeting a huge
        // paragraph.
        QString start;
        while (start.size() < 3 * kHugeFrom)
            start += someWords(50);
        if (amongOthers)
            start = QStringLiteral("Anfang\n\n") + start + QStringLiteral("\nEnde");

        RichEditControl editor;
        QPlainTextEdit plain;
        for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
            each->resize(465, 393);
            each->show();
            QVERIFY(QTest::qWaitForWindowExposed(each));
        }
        // Copies one way, from the editor to the plain one. It has to follow each change of font
        // or word wrap, or the two would break lines differently and the comparison would mean
        // nothing.
        const auto sameSettings = [&] {
            plain.setFont(editor.font());
            plain.setLineWrapMode(editor.lineWrapMode());
            plain.setWordWrapMode(editor.wordWrapMode());
        };
        // Set before the text is loaded, so its first layout is already the unwrapped one. Later
        // font steps change only height and weight and keep this family, while the word wrap step
        // may still switch wrapping on.
        if (oneLine) {
            FontDescription font = editor.editorFont();
            font.name = "Liberation Mono";
            editor.setEditorFont(font);
            editor.setWordWrap(false);
        }
        sameSettings();
        editor.setText(cp1252::encode(std::u16string_view(
            reinterpret_cast<const char16_t *>(start.utf16()), std::size_t(start.size()))));
        plain.setPlainText(start);

        const QList<QKeySequence> keys{QKeySequence(Qt::Key_Left),
                                       QKeySequence(Qt::Key_Right),
                                       QKeySequence(Qt::Key_Up),
                                       QKeySequence(Qt::Key_Down),
                                       QKeySequence(Qt::Key_Home),
                                       QKeySequence(Qt::Key_End),
                                       QKeySequence(Qt::SHIFT | Qt::Key_Down),
                                       QKeySequence(Qt::SHIFT | Qt::Key_Right),
                                       QKeySequence(Qt::CTRL | Qt::Key_Right),
                                       QKeySequence(Qt::Key_PageDown),
                                       QKeySequence(Qt::Key_Backspace),
                                       QKeySequence(Qt::Key_Delete),
                                       QKeySequence(Qt::Key_Space),
                                       QKeySequence(Qt::Key_A),
                                       QKeySequence(Qt::Key_Return),
                                       QKeySequence(QKeySequence::Undo),
                                       QKeySequence(QKeySequence::Redo)};
        for (int step = 0; step < 400; ++step) {
            // One draw chooses the kind of step by share: 55 in 100 are keys, 10 typing, 7 cursor
            // moves, 8 pastes, 6 removals, 4 new widths, 4 new fonts and 6 word wrap switches.
            const int kind = pick(100);
            QString what;
            if (kind < 55) {
                const QKeySequence key = keys[pick(int(keys.size()))];
                what = QStringLiteral("key ") + key.toString();
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain})
                    QTest::keySequence(each, key);
            } else if (kind < 65) {
                what = QStringLiteral("typing");
                // Key clicks take ASCII only.
                QString typed = someWords(3);
                for (QChar &c : typed)
                    if (c.unicode() > 127 || c == u'\t')
                        c = u'e';
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain})
                    QTest::keyClicks(each, typed);
            } else if (kind < 72) {
                what = QStringLiteral("cursor placed");
                // The character count includes the final separator, so one less is the last cursor
                // position. That position is valid too, hence the pick from length + 1 values; in
                // an empty document it can only be 0.
                const int length = plain.document()->characterCount() - 1;
                const int at = pick(length + 1);
                const int anchor = pick(3) == 0 ? pick(length + 1) : at;
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain}) {
                    QTextCursor cursor = each->textCursor();
                    // The first call moves cursor and anchor together, the second only the cursor.
                    // In reverse order the selection would be lost.
                    cursor.setPosition(anchor);
                    cursor.setPosition(at, QTextCursor::KeepAnchor);
                    each->setTextCursor(cursor);
                }
            } else if (kind < 80) {
                what = QStringLiteral("paste");
                // Drawn once, outside the loop, so both editors get the same words. One paste in
                // four may run to 400 words; a selection left by an earlier step is replaced by
                // it.
                const QString pasted = someWords(pick(4) == 0 ? 400 : 20);
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain})
                    each->textCursor().insertText(pasted);
            } else if (kind < 86) {
                what = QStringLiteral("selection removed");
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain})
                    each->textCursor().removeSelectedText();
            } else if (kind < 90) {
                what = QStringLiteral("new width");
                const int width = 200 + pick(500);
                for (QPlainTextEdit *each : {static_cast<QPlainTextEdit *>(&editor), &plain})
                    each->resize(width, 393);
            } else if (kind < 94) {
                what = QStringLiteral("new font");
                FontDescription font = editor.editorFont();
                font.height = 8 + pick(16);
                font.bold = pick(2) == 0;
                editor.setEditorFont(font);
                sameSettings();
            } else {
                what = QStringLiteral("word wrap switch");
                editor.setWordWrap(!editor.wordWrap());
                sameSettings();
            }
            // Resizes, scroll bars and other posted work must settle in both editors before they
            // are compared.
            QCoreApplication::processEvents();
            const QString where =
                QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(step).arg(what);
            // Lines break at the viewport's width, so this comes first: a scroll bar shown in only
            // one editor is reported as such and not as a long list of differing lines.
            QCOMPARE(editor.viewport()->width(), plain.viewport()->width());
            // What the editor's layout carried over the edit is what Qt works out afresh.
            for (QTextBlock block = editor.document()->begin(); block.isValid();
                 block = block.next()) {
                QString difference;
                QVERIFY2(analysisSameAsFresh(block, &difference),
                         qPrintable(where + QStringLiteral(": ") + difference));
            }
            const QString text = plain.toPlainText();
            QVERIFY2(editor.toPlainText() == text, qPrintable(where));
            QVERIFY2(editor.textCursor().position() == plain.textCursor().position() &&
                         editor.textCursor().anchor() == plain.textCursor().anchor(),
                     qPrintable(where + QStringLiteral(": cursor %1-%2, plain %3-%4")
                                            .arg(editor.textCursor().anchor())
                                            .arg(editor.textCursor().position())
                                            .arg(plain.textCursor().anchor())
                                            .arg(plain.textCursor().position())));
            QVERIFY2(editor.textCursor().selectedText() == plain.textCursor().selectedText(),
                     qPrintable(where));
            const QString lines = linesOf(editor);
            const QString plainLines = linesOf(plain);
            QVERIFY2(lines == plainLines, qPrintable(where + QStringLiteral("\n") + lines +
                                                     QStringLiteral("plain:\n") + plainLines));
            // The editor gives its text with "\r\n" where Qt has "\n", so the expected text is
            // rebuilt that way. "a\nb" becomes four characters, and textLength must count both
            // characters of the break as well.
            std::u16string bytes16;
            for (const QChar c : text) {
                if (c == u'\n')
                    bytes16 += u'\r';
                bytes16 += char16_t(c.unicode());
            }
            QVERIFY2(editor.text() == cp1252::encode(bytes16), qPrintable(where));
            QCOMPARE(editor.textLength(), qint64(bytes16.size()));
            const int shown = shownLines(plain);
            // With word wrap on, the editor counts displayed lines; with it off, paragraphs.
            // Either way an empty last one is left out: the comparison yields 1 or 0, so three
            // paragraphs with an empty last one count as 2.
            QVERIFY2(
                editor.lineCount() ==
                    (editor.wordWrap()
                         ? shown
                         : plain.blockCount() - (plain.document()->lastBlock().length() <= 1)),
                qPrintable(
                    where +
                    QStringLiteral(": %1 lines, plain %2").arg(editor.lineCount()).arg(shown)));
            // An empty text has no line to pick, and pick(0) must not be called. One random line
            // in each step is compared, cut to 4096 bytes because the editor's line is expected to
            // stop there.
            if (editor.wordWrap() && shown > 0) {
                const int index = pick(shown);
                QVERIFY2(editor.line(index) == shownLine(plain, index).substr(0, 4096),
                         qPrintable(where + QStringLiteral(": line %1").arg(index)));
            }
        }
    }

    // Whatever laid the huge paragraph out last (an open, a new font, word wrap switched), what
    // the next edit carries is ready before the first key, and is Qt's own analysis before that
    // key and after it.
    void firstKeyFindsTheAnalysisReady_data()
    {
        QTest::addColumn<bool>("wrapped");
        // What happens between the open and the first key: a new font, a word wrap switch, a key
        // in the following paragraph, or nothing when empty.
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("after"); // paragraphs after the huge one
        QTest::newRow("opened, word wrap on") << true << ""
                                              << "";
        QTest::newRow("opened, word wrap off") << false << ""
                                               << "";
        QTest::newRow("opened, a short paragraph after it, word wrap on") << true << ""
                                                                          << "\nkurz";
        QTest::newRow("opened, a short paragraph after it, word wrap off") << false << ""
                                                                           << "\nkurz";
        QTest::newRow("opened, two after it, word wrap off") << false << ""
                                                             << "\nkurz\nauch";
        QTest::newRow("a new font, word wrap on") << true << "font"
                                                  << "";
        QTest::newRow("a new font, word wrap off") << false << "font"
                                                   << "";
        QTest::newRow("word wrap switched off") << true << "wrap"
                                                << "";
        QTest::newRow("word wrap switched on") << false << "wrap"
                                               << "";
        QTest::newRow("a key in the next paragraph, word wrap on") << true << "next"
                                                                   << "\nkurz";
        QTest::newRow("a key in the next paragraph, word wrap off") << false << "next"
                                                                    << "\nkurz";
    }
    // Opens the text, applies the row's step, paints, and checks the first paragraph's readiness
    // and analysis. Then it types one key and checks both again, so the second key finds the same
    // state as the first.
    void firstKeyFindsTheAnalysisReady()
    {
        QFETCH(bool, wrapped);
        QFETCH(QString, then);
        QFETCH(QString, after);
        QString text;
        // There is no line break here, and the row's extra paragraphs begin with one, so the huge
        // paragraph is always the document's first block. The changing digit keeps neighbouring
        // phrases from being identical.
        for (int i = 0; text.size() < 3 * kHugeFrom; ++i)
            text += QStringLiteral("Straße%1 der Eichhörnchen, ").arg(i % 7);
        text += after;
        RichEditControl editor;
        editor.resize(465, 393);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setWordWrap(wrapped);
        editor.takeDecodedText(text);
        QCoreApplication::processEvents();
        if (then == u"font") {
            FontDescription font = editor.editorFont();
            font.height = 15;
            editor.setEditorFont(font);
        } else if (then == u"wrap") {
            editor.setWordWrap(!wrapped);
        } else if (then == u"next") {
            // A key at the end of the short paragraph after the huge one leaves the huge one
            // ready: not to be worked out again by Qt at the next painting.
            editor.repaint();
            const QTextBlock huge = editor.document()->firstBlock();
            // Readiness is expected exactly when the build uses Qt's private data; in a build
            // without it, the paragraph must report that it is not ready.
            QCOMPARE(HugeParagraphProbe::readyForEdits(huge), kBuiltOnQtPrivateData);
            QTextCursor cursor = editor.textCursor();
            cursor.movePosition(QTextCursor::End);
            editor.setTextCursor(cursor);
            QTest::keyClick(&editor, 'y');
            // The expected text follows the key, which lands at the very end: "kurz" becomes
            // "kurzy".
            text += u'y';
            QCOMPARE(HugeParagraphProbe::readyForEdits(huge), kBuiltOnQtPrivateData);
            // Back to the start, because the final comparison expects the next key in front of the
            // whole text.
            cursor.movePosition(QTextCursor::Start);
            editor.setTextCursor(cursor);
        }
        QCoreApplication::processEvents();
        // Paints at once, where update() would only schedule it, so the check that follows sees
        // the state after a painting.
        editor.repaint();
        // Painted, with the cursor: a layout that does not keep what it worked out drops it
        // then, and Qt works it out anew for the cursor.
        const QTextBlock block = editor.document()->firstBlock();
        QCOMPARE(HugeParagraphProbe::readyForEdits(block), kBuiltOnQtPrivateData);
        QString difference;
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
        // Where the open left the cursor, at the start.
        QTest::keyClick(&editor, 'x');
        QCoreApplication::processEvents();
        QCOMPARE(editor.toPlainText(), QStringLiteral("x") + text);
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
        QCOMPARE(HugeParagraphProbe::readyForEdits(block), kBuiltOnQtPrivateData);
    }
};

// Supplies main with the application object that widgets need. The generated file below belongs in
// this source because the Q_OBJECT class is declared here and not in a header.
QTEST_MAIN(HugeParagraphLayoutTest)
#include "tst_hugeparagraphlayout.moc"
