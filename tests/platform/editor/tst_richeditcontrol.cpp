// The editor control: counts, lines, what enters the text, and its notifications.
#include "platform/editor/RichEditControl.h"
#include "support/Paragraph.h"

#include "document/Cp1252.h"
#include "platform/app/Failures.h"
#include "platform/app/WorkSteps.h"
#include "platform/commands/FileCommands.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

// Names the file a run under an allocation ceiling reads.
constexpr char kReadUnderCeiling[] = "QUILLORA_TEST_READ_UNDER_CEILING";

// The displayed lines as the editor's own layout gives them once everything is laid out, by
// the rule of the count: less one when the last line is empty.
int fullLayoutLineCount(const RichEditControl &editor)
{
    // Pending resize and layout events are delivered first, because a scroll bar that is still to
    // appear changes the wrapping width and with it every count below.
    QCoreApplication::processEvents();
    const QTextDocument *doc = editor.document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Called for its side effect: the plain text layout lays a paragraph out when its
        // rectangle is asked for. Without this a paragraph not yet shown could report zero lines.
        layout->blockBoundingRect(block);
        lines += block.layout()->lineCount();
    }
    // A block's length includes its separator, so an empty last paragraph has length 1. "Wort"
    // with a break after it is two paragraphs of one line each, 2 - 1 = 1; an empty document gives
    // 1 - 1 = 0.
    return doc->lastBlock().length() <= 1 ? lines - 1 : lines;
}

// Displayed line index as the editor's own layout shows it, at most 4096 characters.
std::string shownLine(const RichEditControl &editor, int index)
{
    const QTextDocument *doc = editor.document();
    int line = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        doc->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        // line holds the displayed lines before this paragraph. With paragraphs of 3 and 2 lines,
        // index 4 fails 4 < 3, line becomes 3, then 4 < 5 holds and lineAt(1) is read.
        if (index < line + layout->lineCount()) {
            const QTextLine textLine = layout->lineAt(index - line);
            const QString text =
                block.text().mid(textLine.textStart(), std::min(textLine.textLength(), 4096));
            // The view points into text, so text must stay a named local until encode has
            // returned.
            return cp1252::encode(
                std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()));
        }
        line += layout->lineCount();
    }
    // An index past the last displayed line gives an empty string.
    return {};
}

} // namespace

// QtTest runs init and cleanup around every test function and every data row, so each starts with
// a new, empty editor. The test object itself lives on, which is why changes and keys have to be
// reset by hand.
class RichEditControlTest : public QObject {
    Q_OBJECT
    RichEditControl *editor = nullptr;
    // Notifications since init or since a test last set it to 0. Tests reset it after their own
    // preparation, because setText and setWordWrap notify as well.
    int changes = 0;
    QList<int> keys;

private slots:
    // Order matters here: the window is shown and exposed before the counters are reset and
    // connected, so a test sees notifications from its own steps and works at the final size.
    void init()
    {
        editor = new RichEditControl;
        // The fixed size decides where text wraps and when a scroll bar is needed. Tests such as
        // countFollowsTheScrollBar choose their line lengths and line numbers for it, so a change
        // here can take away the case they are after.
        editor->resize(465, 393);
        editor->show();
        editor->activateWindow();
        editor->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        changes = 0;
        keys.clear();
        // The editor is the sender of both connections, so deleting it in cleanup drops them and
        // nothing is counted twice in the next test.
        connect(editor, &RichEditControl::changed, this, [this] { ++changes; });
        connect(editor, &RichEditControl::keyDown, this,
                [this](std::uint16_t key, Qt::KeyboardModifiers) { keys << key; });
    }
    void cleanup() { delete editor; }

    // Rows give the input, the displayed lines and the length in characters. A break counts as two
    // characters, and an empty last line is not counted.
    void lineCount_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<qint64>("length");
        // clang-format off
        QTest::newRow("empty") << QByteArray("") << 0 << qint64(0);
        QTest::newRow("word") << QByteArray("Wort") << 1 << qint64(4);
        QTest::newRow("word and break") << QByteArray("Wort\r\n") << 1 << qint64(6);
        QTest::newRow("word and two breaks") << QByteArray("Wort\r\n\r\n") << 2 << qint64(8);
        QTest::newRow("empty line between") << QByteArray("a\r\n\r\nb") << 3 << qint64(6);
        // Each lone break becomes a full CR LF pair: 5 bytes go in, 3 letters and 2 breaks of 2
        // characters come out, 7 in all.
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc") << 3 << qint64(7);
        // clang-format on
    }
    // The length is checked twice, as textLength reports it and as the size of the text handed
    // out, so the two cannot drift apart.
    void lineCount()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, lines);
        QFETCH(qint64, length);
        editor->setText(text.toStdString());
        QCOMPARE(editor->lineCount(), lines);
        QCOMPARE(editor->textLength(), length);
        QCOMPARE(qint64(editor->text().size()), length);
    }

    // Two and a half widths of text must show as three lines, as one line without word wrap, and
    // as three again once it is back.
    void wrappedParagraphCountsDisplayedLines()
    {
        const std::string paragraph = paragraphOfWidths(*editor, 2.5);
        editor->setText(paragraph);
        QCOMPARE(editor->lineCount(), 3);
        std::string joined;
        for (int i = 0; i < 3; ++i)
            joined += editor->line(i);
        // The lines put together must give the paragraph unchanged, so line() has to keep the
        // blanks at which the text wraps.
        QCOMPARE(joined, paragraph);

        editor->setWordWrap(false);
        QCOMPARE(editor->lineCount(), 1);
        QCOMPARE(editor->line(0), paragraph);
        editor->setWordWrap(true);
        QCOMPARE(editor->lineCount(), 3);
    }

    // The count the change notification sees must be the count of what is then shown, also when
    // the rewrapped text needs a scroll bar it did not need before; the same after a new font.
    void countFollowsTheScrollBar_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("word wrap on again") << QStringLiteral("wrap");
        QTest::newRow("bigger font") << QStringLiteral("font");
    }
    // Each branch first checks that no vertical bar is shown, then takes one step that makes the
    // text taller. The bar that appears takes width from the text, so a count made at the old
    // width would differ from the layout's.
    void countFollowsTheScrollBar()
    {
        QFETCH(QString, step);
        std::string text;
        for (int i = 0; i < 14; ++i)
            text += std::string(150, 'x') + "\r\n";
        // The last of these lines has no break, so the text does not end in an empty line:
        // unwrapped it is 14 + 5 = 19 lines, all of them counted.
        for (int i = 0; i < 5; ++i)
            text += std::string(82, 'x') + (i < 4 ? "\r\n" : "");
        int notified = -1;
        // The count is asked for inside the notification, so the editor must have it ready before
        // it signals. setText fires this too; in the wrap case the later call from setWordWrap
        // leaves the value that is compared.
        connect(editor, &RichEditControl::changed, this, [&] { notified = editor->lineCount(); });
        if (step == u"wrap") {
            editor->setWordWrap(false);
            editor->setText(text);
            QCoreApplication::processEvents();
            QVERIFY(!editor->verticalScrollBar()->isVisible());
            editor->setWordWrap(true);
        } else {
            editor->setText(std::string(150, 'x') + "\r\n" + std::string(150, 'x'));
            QCoreApplication::processEvents();
            QVERIFY(!editor->verticalScrollBar()->isVisible());
            FontDescription font = editor->editorFont();
            font.height = 40;
            editor->setEditorFont(font);
            // Read straight after the call, before fullLayoutLineCount lets events run. A count
            // that became right only through later events would be caught here.
            notified = editor->lineCount();
        }
        const int shown = fullLayoutLineCount(*editor);
        QVERIFY(editor->verticalScrollBar()->isVisible());
        QCOMPARE(notified, shown);
        QCOMPARE(editor->lineCount(), shown);
    }

    // Edits of every kind, wrap switches and font changes in a random order: after every step
    // the count is the one a full layout of the document gives, and lines read as shown.
    void countMatchesFullLayoutThroughRandomEdits()
    {
        // A fixed seed gives the same sequence in every run, so the step number in a failure
        // message can be reached again. Adding or removing a call of pick shifts everything after
        // it.
        std::mt19937 random(20261222);
        // Gives 0 to n - 1. n must be above zero, or the remainder divides by zero; callers pass
        // length + 1 or check first.
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const char *const words[] = {"der", "Straße", "ab", "Eichhörnchen",
                                     "x",   " ",      "  ", "Verabredung"};
        // Builds 1 to maxWords words, each followed by a blank or, with breaks allowed, by a line
        // break about one time in six. The lone blanks among the words make runs of blanks, which
        // test where lines wrap.
        const auto someText = [&](int maxWords, bool breaks) {
            QString text;
            const int n = 1 + pick(maxWords);
            for (int i = 0; i < n; ++i) {
                text += QString::fromUtf8(words[pick(int(std::size(words)))]);
                text += breaks && pick(6) == 0 ? u'\n' : u' ';
            }
            return text;
        };
        editor->setText("Anfang");
        for (int step = 0; step < 400; ++step) {
            // The thresholds weight the steps out of 100: 30 plain inserts, 15 with breaks, 10
            // splits, 20 deletions, 7 wrap switches, 6 fonts, 5 typing, 3 big inserts and 4 new
            // texts.
            const int kind = pick(100);
            QTextCursor cursor(editor->document());
            // characterCount includes the closing paragraph separator, so one less is the last
            // valid cursor position. An empty document gives 1 - 1 = 0, and pick(1) then returns
            // 0.
            const int length = editor->document()->characterCount() - 1;
            cursor.setPosition(pick(length + 1));
            QString what;
            if (kind < 30) {
                what = QStringLiteral("insert");
                // This cursor changes the document directly, past the editor's key and paste
                // handling, so the count must follow the document and not just the editor's own
                // input.
                cursor.insertText(someText(12, false));
            } else if (kind < 45) {
                what = QStringLiteral("insert with breaks");
                cursor.insertText(someText(60, true));
            } else if (kind < 55) {
                what = QStringLiteral("split");
                cursor.insertText(QStringLiteral("\n"));
            } else if (kind < 75) {
                what = QStringLiteral("delete, joining lines");
                // The end of the selection is held to the document: at length 50, position 40 and
                // a pick of 30, min(50, 70) selects up to 50. A pick of 0 selects nothing and the
                // step changes nothing.
                cursor.setPosition(std::min(length, cursor.position() + pick(200)),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            } else if (kind < 82) {
                what = QStringLiteral("word wrap switch");
                editor->setWordWrap(!editor->wordWrap());
            } else if (kind < 88) {
                what = QStringLiteral("font");
                FontDescription font = editor->editorFont();
                font.height = 8 + pick(20);
                font.bold = pick(2) == 0;
                editor->setEditorFont(font);
            } else if (kind < 93) {
                what = QStringLiteral("typing");
                // Keys go to the editor's own cursor, so it is moved to the random place first.
                // The Backspace takes back the break from Return, which makes one split and one
                // join in each typing step.
                editor->setTextCursor(cursor);
                QTest::keyClicks(editor, QStringLiteral("ab cd"));
                QTest::keyClick(editor, Qt::Key_Return);
                QTest::keyClick(editor, Qt::Key_Backspace);
            } else if (kind < 96) {
                what = QStringLiteral("big insert, counted in parallel");
                QString big;
                while (big.size() < 300'000)
                    big += someText(40, true);
                cursor.insertText(big);
            } else {
                what = QStringLiteral("new text");
                QString text;
                for (int i = 0, n = pick(80); i < n; ++i)
                    text += someText(30, true);
                // setText takes one byte for each character. The words have no letter outside
                // Latin-1, and their letters have the same bytes in the editor's code page. With n
                // at 0 this sets an empty text.
                editor->setText(text.toLatin1().toStdString());
            }
            // Taken before fullLayoutLineCount, which runs events and lays every paragraph out. In
            // the other order the editor's count could profit from work done for the comparison.
            const int counted = editor->lineCount();
            const int shown = fullLayoutLineCount(*editor);
            QVERIFY2(counted == shown,
                     qPrintable(QStringLiteral("step %1 (%2): counted %3, shown %4")
                                    .arg(step)
                                    .arg(what)
                                    .arg(counted)
                                    .arg(shown)));
            // Asked again after the full layout, which must not have changed the answer.
            QCOMPARE(editor->lineCount(), shown);
            // With no displayed line there is none to read, and pick(0) would divide by zero.
            if (shown > 0) {
                const int index = pick(shown);
                QVERIFY2(editor->line(index) == shownLine(*editor, index),
                         qPrintable(
                             QStringLiteral("step %1 (%2), line %3 of %4: \"%5\" instead of \"%6\"")
                                 .arg(step)
                                 .arg(what)
                                 .arg(index)
                                 .arg(shown)
                                 .arg(QString::fromLatin1(editor->line(index)))
                                 .arg(QString::fromLatin1(shownLine(*editor, index)))));
            }
        }
    }

    // Loading counts on other threads at the width the editor will have once the text is in.
    void loadCountsAsShown_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<bool>("wrap");
        // clang-format off
        QTest::newRow("few lines, no scroll bar")   << 5     << 100 << true;
        QTest::newRow("wrapping just needs a bar")  << 12    << 150 << true;
        QTest::newRow("big, counted while loading") << 5000  << 120 << true;
        QTest::newRow("big, word wrap off")         << 5000  << 120 << false;
        // clang-format on
    }
    // Writes a file, loads it and compares three counts: the one seen inside the notification, the
    // one asked for afterwards and the one from a full layout. The switch of word wrap at the end
    // checks that counts made during loading do not linger.
    void loadCountsAsShown()
    {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        QFETCH(bool, wrap);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("brief.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Seeded with the number of lines, so a row has the same file in every run, and the two
        // rows of 5000 lines load identical text with word wrap on and off.
        std::mt19937 random{unsigned(lines)};
        for (int i = 0; i < lines; ++i) {
            QByteArray line;
            // Each piece is the first 1 to 7 bytes of one word and its blank, so a line ends up 0
            // to 6 bytes over lineLength. The literal is split after \xDF because the following e
            // would otherwise be read as part of the hex escape.
            while (line.size() < lineLength)
                line += QByteArray("Stra\xDF"
                                   "e ",
                                   7)
                            .left(1 + int(random() % 7));
            // Every line ends in CR LF, the form the editor counts, so the text length can be
            // compared with the file size below. The empty line after the last break is not
            // counted.
            file.write(line + "\r\n");
        }
        file.close();
        editor->setWordWrap(wrap);
        // setWordWrap above notifies too; from here on only the load is counted.
        changes = 0;
        int notified = -1;
        connect(editor, &RichEditControl::changed, this, [&] { notified = editor->lineCount(); });
        loadEditorFile(*editor, path);
        // The whole load is one notification, whatever the size of the file.
        QCOMPARE(changes, 1);
        const int shown = fullLayoutLineCount(*editor);
        QCOMPARE(notified, shown);
        QCOMPARE(editor->lineCount(), shown);
        QCOMPARE(editor->textLength(), QFileInfo(path).size());
        editor->setWordWrap(!wrap);
        QCOMPARE(editor->lineCount(), fullLayoutLineCount(*editor));
    }

    void refusedFileLeavesTheTextAlone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("gross.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Setting the size avoids writing the data. The file has 2147483648 bytes, 16 more than
        // the default text limit of 2147483632.
        QVERIFY(file.resize(qint64(1) << 31));
        file.close();
        editor->setText("bleibt");
        // Reset after setText, so the final 0 proves that the refused load did not notify.
        changes = 0;
        QVERIFY_THROWS_EXCEPTION(FileOpenFailure, loadEditorFile(*editor, path));
        QCOMPARE(editor->text(), std::string("bleibt"));
        QCOMPARE(changes, 0);
    }

    // A file the memory cannot hold: the program's allocations are capped far below what the
    // text needs, in a run of this test of its own, which then reads the file.
    void fileTheMemoryCannotHoldLeavesTheTextAlone()
    {
        const QByteArray asked = qgetenv(kReadUnderCeiling);
        if (!asked.isEmpty()) {
            editor->setText("bleibt");
            changes = 0;
            try {
                loadEditorFile(*editor, QString::fromLocal8Bit(asked));
                QFAIL("the file was taken");
            } catch (const FileOpenFailure &failure) {
                const QString message = QString::fromStdString(failure.message());
                // Looking for the system's out-of-memory text makes sure the load failed for want
                // of memory, and not because the file could not be found or opened.
                QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(ENOMEM))),
                         qPrintable(message));
            }
            QCOMPARE(editor->text(), std::string("bleibt"));
            QCOMPARE(changes, 0);
            return;
        }
#if !defined(__SANITIZE_ADDRESS__)
        // QSKIP leaves the function, so without AddressSanitizer no file is written and no second
        // run is started.
        QSKIP("the allocation ceiling is AddressSanitizer's");
#endif
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("viel.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 118 letters and a break make 120 bytes. 96 MiB is 100663296 bytes, which gives 838860
        // whole lines or 100663200 bytes, well over the 64 MB that a single allocation may take in
        // the second run.
        const QByteArray line = QByteArray(118, 'w') + "\r\n";
        for (int i = 0; i < (96 << 20) / line.size(); ++i)
            file.write(line);
        file.close();

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kReadUnderCeiling), path);
        // Added to the options already set, so the second run keeps them; the leading colon
        // separates the two parts. The first option lets a refused malloc return null instead of
        // ending the program, which gives the editor the chance to report the failure.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) +
                       QStringLiteral(":allocator_may_return_null=1:max_allocation_size_mb=64"));
        run.setProcessEnvironment(env);
        // The second run's output goes to this one's, so its failed checks can be read here.
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // A function name as argument makes QtTest run that function alone.
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("fileTheMemoryCannotHoldLeavesTheTextAlone")});
        QVERIFY(run.waitForFinished(120000));
        // Tells a crash from a failed check: the run must end by itself, and its exit code, which
        // for QtTest is the number of failures, must be 0.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 0);
    }

    // A loaded text comes in a document of the editor's own making: it has every setting of the
    // one it replaces (which is gone), edits and undo work on it, a new font reaches it, and a
    // screen reader reads the new text.
    void loadedTextKeepsTheEditorsSettings()
    {
        // The settings are copied out as values before the load, because the load deletes the
        // document that before points to.
        const QTextDocument *before = editor->document();
        const QTextOption option = before->defaultTextOption();
        const QFont font = before->defaultFont();
        const qreal margin = before->documentMargin();
        const bool undo = before->isUndoRedoEnabled();
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // old document is gone and not merely unused.
        QPointer<QTextDocument> replaced = editor->document();

        editor->takeDecodedText(QStringLiteral("eins\nzwei"));
        QAccessibleTextInterface *read =
            QAccessible::queryAccessibleInterface(editor)->textInterface();
        // The accessible text counts a break as one character: 4 + 1 + 4 = 9. The editor's own
        // textLength counts it as two.
        QCOMPARE(read->characterCount(), 9);
        QCOMPARE(read->text(0, 9), QStringLiteral("eins\nzwei"));

        QVERIFY(replaced.isNull());
        const QTextDocument *after = editor->document();
        QCOMPARE(after->defaultTextOption().wrapMode(), option.wrapMode());
        QCOMPARE(after->defaultTextOption().flags(), option.flags());
        QCOMPARE(after->defaultTextOption().tabStopDistance(), option.tabStopDistance());
        QCOMPARE(after->defaultFont(), font);
        QCOMPARE(after->documentMargin(), margin);
        QCOMPARE(after->isUndoRedoEnabled(), undo);
        // The loaded text is the starting point: there is no step back to the text before it, and
        // nothing counts as modified yet.
        QVERIFY(!after->isUndoAvailable());
        QVERIFY(!after->isModified());
        QCOMPARE(editor->textCursor().position(), 0);
        QCOMPARE(changes, 1);

        changes = 0;
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("!"));
        QCOMPARE(changes, 1);
        QCOMPARE(editor->text(), std::string("eins\r\nzwei!"));
        // 4 letters, 2 for the break and 5 for "zwei!" make 11.
        QCOMPARE(editor->textLength(), qint64(11));
        QCOMPARE(editor->lineCount(), 2);
        // Undo takes back the typed character and stops at the loaded text.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), std::string("eins\r\nzwei"));

        FontDescription bigger = editor->editorFont();
        // A negative height sets the pixel size directly: -30 must arrive in the new document's
        // font as 30 pixels.
        bigger.height = -30;
        editor->setEditorFont(bigger);
        QCOMPARE(editor->document()->defaultFont().pixelSize(), 30);
        QCOMPARE(editor->lineCount(), fullLayoutLineCount(*editor));
    }

    // A big text is counted on the other cores while the editor takes a new font: the count is
    // the one its layout at the new font gives, and so is the next one after typing.
    void newFontOnABigTextCountsAsShown()
    {
        std::string text;
        // Lines of 20 to 189 equal letters, the letter changing each time and two of three
        // followed by a further word, so that paragraphs wrap onto different numbers of lines.
        // \xDF again stands at the end of its literal to keep the e out of the escape.
        for (int i = 0; text.size() < 300 * 1024; ++i)
            text += std::string(20 + i % 170, char('a' + i % 26)) + (i % 3 ? " und" : "") +
                    " Stra\xDF"
                    "e\r\n";
        editor->setText(text);
        FontDescription bigger = editor->editorFont();
        bigger.height = 15;
        editor->setEditorFont(bigger);
        // Asked for right after the font change, with no events in between, so the count must be
        // complete even if work on other threads had begun.
        QCOMPARE(editor->lineCount(), fullLayoutLineCount(*editor));
        QTest::keyClicks(editor, QStringLiteral("x"));
        QCOMPARE(editor->lineCount(), fullLayoutLineCount(*editor));
    }

    // A loaded text whose first paragraph is huge: laying that paragraph out takes seconds, so
    // the progress is shown for it before it is laid out, not after (placing the cursor at the
    // start must not lay it out on the way).
    void hugeFirstParagraphIsAnnouncedBeforeItIsLaidOut()
    {
        // Stands in for the progress display. takeDecodedText calls it before long steps, and it
        // notes at that moment whether the first paragraph already has lines.
        struct RecordedSteps : WorkSteps {
            const RichEditControl *editor = nullptr;
            QList<bool> laidOutWhenAnnounced; // of steps long enough to show the progress for
            void beforeBlockingStep(double seconds, int) override
            {
                // A paragraph has no lines until it has been laid out, so a count above 0 here
                // means that the slow work came before its announcement.
                if (seconds >= 0.25)
                    laidOutWhenAnnounced
                        << (editor->document()->firstBlock().layout()->lineCount() > 0);
            }
            // Asks done again and again until it says yes. There is no progress to show, so the
            // second callback is left alone.
            void waitFor(const std::function<bool(int)> &done,
                         const std::function<int()> &) override
            {
                while (!done(20)) {
                }
            }
        } steps;
        steps.editor = editor;
        QString text;
        // No piece contains a break, so all of it is one paragraph, and the loop ends only once
        // that is longer than kHugeParagraph.
        for (int i = 0; text.size() <= DisplayedLineCounts::kHugeParagraph; ++i)
            text += i % 3 ? QStringLiteral("Straße ") : QStringLiteral("Eichhörnchen ");
        // Paragraphs enough after it to fill the window: the editor's scroll range, reckoned
        // from the end, does not reach it either.
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("\nkurz");
        editor->takeDecodedText(text, &steps);
        // Must come before the next check: back() needs a list that is not empty, and an empty one
        // would mean that nothing was announced at all.
        QVERIFY(!steps.laidOutWhenAnnounced.isEmpty());
        QCOMPARE(steps.laidOutWhenAnnounced.back(), false);
        QCOMPARE(editor->lineCount(), fullLayoutLineCount(*editor));
    }

    void typingKeepsWrappedCountCurrent()
    {
        editor->setText(paragraphOfWidths(*editor, 0.9));
        QCOMPARE(editor->lineCount(), 1);
        editor->moveCursor(QTextCursor::End);
        // Typing past the edge wraps the paragraph onto a second line.
        QTest::keyClicks(editor, QString(40, u'x'));
        QCOMPARE(editor->lineCount(), 2);
        // An empty last line does not count until something is typed into it.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(editor->lineCount(), 2);
        QTest::keyClick(editor, 'y');
        QCOMPARE(editor->lineCount(), 3);
        // The first Backspace removes the y: the third line is empty again and no longer counts,
        // leaving 2. The second removes the break, and the wrapped paragraph alone still has 2.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->lineCount(), 2);
    }

    // A paragraph longer than the editor counts elsewhere: keys typed into its middle, a break
    // splitting it and taken back. After every key the count and the lines are those of a bare
    // editor of the same size and font given the same text afresh.
    void typingIntoOneHugeLineKeepsCountsExact_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("word wrap on") << true;
        QTest::newRow("word wrap off") << false;
    }
    // The comparison editor gets the whole text anew after each key, so its layout has no history,
    // while the tested editor has to carry its counts from one key to the next.
    void typingIntoOneHugeLineKeepsCountsExact()
    {
        QFETCH(bool, wrap);
        editor->setWordWrap(wrap);
        std::string text;
        // The e after \xdf is written as \x65, because a plain e would be taken into the hex
        // escape.
        const char *const words[] = {"Stra\xdf\x65 ", "ab ", "Eichh\xf6rnchen ", "x ",
                                     "Verabredung; "};
        // Multiplying by 7 walks the five words in the order 0, 2, 4, 1, 3. Each ends in a blank,
        // so there are places to wrap all along the line.
        for (std::size_t i = 0; text.size() < 1'100'000; ++i)
            text += words[i * 7 % std::size(words)];
        editor->setText(text);
        QTextCursor cursor = editor->textCursor();
        // One byte is one character and there are no breaks yet, so half the byte count is also
        // the cursor position in the middle.
        cursor.setPosition(int(text.size() / 2));
        editor->setTextCursor(cursor);
        // Font, wrap settings and size all have to match the tested editor, since a difference in
        // any of them moves the places where lines wrap.
        QPlainTextEdit fresh;
        fresh.setFont(editor->font());
        fresh.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        fresh.setWordWrapMode(editor->wordWrapMode());
        fresh.resize(editor->size());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        // Each key and the paragraphs it leaves.
        const QList<std::pair<Qt::Key, int>> keys{
            {Qt::Key_A, 1},         {Qt::Key_Space, 1},     {Qt::Key_Return, 2}, {Qt::Key_B, 2},
            {Qt::Key_Backspace, 2}, {Qt::Key_Backspace, 1}, {Qt::Key_C, 1}};
        // The keys leave "a c" in the middle: a, blank, break, b, then two Backspaces for the b
        // and the break, then c. The last comparison of the test expects exactly that.
        for (const auto &[key, paragraphs] : keys) {
            QTest::keyClick(editor, key);
            QCoreApplication::processEvents();
            fresh.setPlainText(editor->document()->toPlainText());
            QCoreApplication::processEvents();
            const QTextDocument *doc = fresh.document();
            int shown = 0;
            std::vector<std::string> lines;
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                doc->documentLayout()->blockBoundingRect(block);
                const QTextLayout *layout = block.layout();
                shown += layout->lineCount();
                // Three entries for each paragraph, even when it has a single line and all three
                // indexes are 0. The reading loop below relies on this number and order.
                for (const int i : {0, layout->lineCount() / 2, layout->lineCount() - 1}) {
                    const QTextLine line = layout->lineAt(i);
                    const QString part = block.text().mid(
                        line.textStart(),
                        std::min(line.textLength(), RichEditControl::kLineReadLimit));
                    lines.push_back(cp1252::encode(std::u16string_view(
                        reinterpret_cast<const char16_t *>(part.utf16()), part.size())));
                }
            }
            QCOMPARE(editor->lineCount(), shown);
            QCOMPARE(editor->textLength(), qint64(editor->text().size()));
            QCOMPARE(doc->blockCount(), paragraphs);
            // Makes sure the row tests what it says: with word wrap the text must spread over many
            // lines, without it each paragraph is exactly one.
            if (wrap)
                QVERIFY(shown > 100);
            else
                QCOMPARE(shown, paragraphs);
            // The first, middle and last line of each paragraph as the fresh editor shows them.
            int first = 0;
            // next walks through lines in the order they were stored, while first is the displayed
            // index at which the current paragraph begins.
            std::size_t next = 0;
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                const int count = block.layout()->lineCount();
                for (const int i : {0, count / 2, count - 1})
                    QCOMPARE(editor->line(first + i), lines[next++]);
                first += count;
            }
        }
        QCOMPARE(editor->text(),
                 text.substr(0, text.size() / 2) + "a c" + text.substr(text.size() / 2));
    }

    // Reading all lines at once gives what reading them one by one gives.
    void displayedLinesAreTheLinesInOrder_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("lines"); // at least
        QTest::newRow("empty text") << QByteArray("empty") << true << 0;
        QTest::newRow("wrapped long paragraph") << QByteArray("paragraph") << true << 40;
        QTest::newRow("hard breaks and empty lines") << QByteArray("breaks") << true << 6;
        QTest::newRow("line longer than 4096") << QByteArray("long") << true << 4;
        // The mixed text has 8 paragraphs: a, the long y line, an empty one, the words, the z
        // line, b and two empty ones. The last is empty and not counted, which leaves 7.
        QTest::newRow("word wrap off") << QByteArray("mixed") << false << 7;
        QTest::newRow("word wrap on") << QByteArray("mixed") << true << 10;
    }
    void displayedLinesAreTheLinesInOrder()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, wrap);
        QFETCH(int, lines);
        editor->setWordWrap(wrap);
        std::string text;
        if (kind == "paragraph")
            text = paragraphOfWidths(*editor, 39.5);
        else if (kind == "breaks")
            text = "eins\r\n\r\nzwei\r\n\r\n\r\ndrei";
        else if (kind == "long")
            text =
                std::string(5000, 'x') + "\r\n" + paragraphOfWidths(*editor, 2.5) + "\r\nkurz\r\n";
        else if (kind == "mixed")
            text = "a\r\n" + std::string(5000, 'y') + "\r\n\r\n" + paragraphOfWidths(*editor, 3.5) +
                   "\r\n" + std::string(4096, 'z') + "\r\nb\r\n\r\n";
        editor->setText(text);
        // A lower bound, as the exact number depends on the font. It makes sure that the text
        // really has the wrapped or broken lines the row is named for.
        QVERIFY(editor->lineCount() >= lines);
        const QStringList all = editor->displayedLines();
        QCOMPARE(all.size(), editor->lineCount());
        for (int i = 0; i < all.size(); ++i) {
            const QString &line = all[i];
            // Long lines are cut at the same limit that line() keeps to, so both ways of reading
            // agree on them as well.
            QVERIFY(line.size() <= RichEditControl::kLineReadLimit);
            QCOMPARE(cp1252::encode(std::u16string_view(
                         reinterpret_cast<const char16_t *>(line.utf16()), line.size())),
                     editor->line(i));
        }
    }

    void longLineIsReadUpTo4096Characters()
    {
        editor->setWordWrap(false);
        // The long line counts as one although reading stops after 4096 of its 5000 characters;
        // the next index is the next line, not the rest of this one.
        editor->setText(std::string(5000, 'x') + "\r\nkurz");
        QCOMPARE(editor->lineCount(), 2);
        QCOMPARE(editor->line(0), std::string(4096, 'x'));
        QCOMPARE(editor->line(1), std::string("kurz"));
    }

    void everyByteSurvives()
    {
        std::string bytes;
        // Zero is left out, and so are CR and LF, which setText turns into full breaks. The other
        // 253 bytes must come back unchanged, also those to which the code page gives no
        // character.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n')
                bytes += static_cast<char>(b);
        editor->setText(bytes);
        QCOMPARE(editor->text(), bytes);
        // The no-break space is no blank.
        editor->setText("a\xA0"
                        "b");
        QCOMPARE(editor->text(), std::string("a\xA0"
                                             "b"));
    }

    void everyWayInFollowsTheCodePage_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QByteArray>("held");
        // AltGr comes as Ctrl+Alt: typed text, not a command.
        const char *ways[] = {"key", "AltGr key", "input method", "paste"};
        // held is in code page bytes. In "aΩ€ü中" the euro becomes \x80 and ü becomes \xFC, while Ω
        // and 中 have no place and become question marks. A surrogate pair is one character and
        // gives one question mark, not two.
        const struct {
            const char *name;
            QString entered;
            QByteArray held;
        } cases[] = {
            {"emoji", QStringLiteral("a\U0001F600b"), "a?b"},
            {"right-to-left mark", QStringLiteral("a\u200Fb"), "a?b"},
            {"zero width joiner", QStringLiteral("a\u200Db"), "a?b"},
            {"lone surrogate", QString(QChar(0xD83D)) + u'b', "?b"},
            {"two emoji", QStringLiteral("\U0001F600\U0001F601"), "??"},
            {"private use", QStringLiteral("a\uE000b"), "a?b"},
            {"letters of other scripts", QStringLiteral("aΩ€ü中"), "a?\x80\xFC?"},
            {"Polish letter and euro", QStringLiteral("ł€"), "?\x80"},
        };
        // Every case goes through every way in, 4 times 8 rows, so a filter that is missing on one
        // path shows up under that path's name.
        for (int way = 0; way < 4; ++way)
            for (const auto &c : cases)
                QTest::addRow("%s, %s", c.name, ways[way]) << way << c.entered << c.held;
    }
    void everyWayInFollowsTheCodePage()
    {
        QFETCH(int, way);
        QFETCH(QString, entered);
        QFETCH(QByteArray, held);
        if (way <= 1) {
            // One key event for each character, as a keyboard layout or compose key sends them.
            const Qt::KeyboardModifiers modifiers =
                way == 1 ? Qt::ControlModifier | Qt::AltModifier : Qt::NoModifier;
            for (qsizetype i = 0; i < entered.size(); ++i) {
                // A surrogate pair goes out in one event and a lone surrogate by itself. For a,
                // emoji, b there are 4 code units: index 0 sends one, index 1 sends two and moves
                // on to 2, and the loop continues at 3, making three events.
                const qsizetype n = entered[i].isHighSurrogate() && i + 1 < entered.size() &&
                                            entered[i + 1].isLowSurrogate()
                                        ? 2
                                        : 1;
                // The key is unknown, so the editor has just the event's text to go by.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, entered.mid(i, n));
                QApplication::sendEvent(editor, &press);
                i += n - 1;
            }
        } else if (way == 2) {
            QInputMethodEvent commit;
            commit.setCommitString(entered);
            QApplication::sendEvent(editor, &commit);
        } else {
            QApplication::clipboard()->setText(entered);
            editor->paste();
        }
        QCOMPARE(QByteArray::fromStdString(editor->text()), held);
        // What is shown is what is counted and saved.
        const std::u16string shown = cp1252::decode(held.toStdString());
        QCOMPARE(editor->toPlainText(), QString::fromStdU16String(shown));
        QCOMPARE(editor->textLength(), qint64(held.size()));
    }

    void screenReaderGetsTheFontAndItsSize_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("weight");
        // clang-format off
        QTest::newRow("the font dialog's first font") << -16 << false << "12pt" << "normal";
        QTest::newRow("the window font") << -11 << false << "8pt" << "normal";
        // Negative heights are pixels, and the rows expect three quarters of them in points: 16
        // gives 12 and 24 gives 18, while 11 gives 8.25 and is reported as 8.
        QTest::newRow("bold heading") << -24 << true << "18pt" << "bold";
        // clang-format on
    }
    void screenReaderGetsTheFontAndItsSize()
    {
        QFETCH(int, height);
        QFETCH(bool, bold);
        QFETCH(QString, size);
        QFETCH(QString, weight);
        FontDescription font;
        font.height = height;
        font.bold = bold;
        editor->setEditorFont(font);
        editor->setText("Hallo\r\nWelt");

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(accessible);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        // 5 + 1 + 4: the screen reader's positions count a break as one. The end of a range is not
        // included, so 3 to 8 gives the five characters "lo", the break and "We".
        QCOMPARE(text->characterCount(), 10);
        QCOMPARE(text->text(3, 8), QStringLiteral("lo\nWe"));
        int start = -1, end = -1;
        QMap<QString, QString> attributes;
        // The attributes come as name:value pairs with semicolons between them. section(u':', 1)
        // takes all that follows the first colon, so a value with a colon of its own stays whole.
        for (const QString &pair :
             text->attributes(7, &start, &end).split(u';', Qt::SkipEmptyParts))
            attributes.insert(pair.section(u':', 0, 0), pair.section(u':', 1));
        QCOMPARE(attributes.value("font-size"), size);
        QCOMPARE(attributes.value("font-family"), QStringLiteral("\"Arial\""));
        QCOMPARE(attributes.value("font-weight"), weight);
        QCOMPARE(attributes.value("font-style"), QStringLiteral("normal"));
        // start and end must enclose the position asked about, with end just past the run.
        QVERIFY(start <= 7 && 7 < end);
    }

    void pasteIsFilteredAndBreaksCountTwo()
    {
        QApplication::clipboard()->setText(QStringLiteral("x中\r\ny\u2028z\nw"));
        editor->paste();
        // The line separator U+2028 must not act as a break; it has no place in the code page and
        // becomes a question mark. The CR LF is one break and not two. The length is 2 + 2 + 3 + 2
        // + 1 = 10.
        QCOMPARE(editor->text(), std::string("x?\r\ny?z\r\nw"));
        QCOMPARE(editor->textLength(), qint64(10));
        QCOMPARE(editor->lineCount(), 3);
    }

    // A plain text editor would insert the line separator U+2028 for Shift+Enter, a break inside
    // the paragraph. Here it must be the same break that Enter makes.
    void shiftEnterIsAPlainLineBreak()
    {
        QTest::keyClick(editor, 'a');
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(editor, 'b');
        QCOMPARE(editor->text(), std::string("a\r\nb"));
    }

    // changes is read right after each call, without running events, so a queued notification
    // would fail here. Switching word wrap notifies as well, though the text stays the same.
    void notificationIsSynchronous()
    {
        editor->setText("abc");
        QCOMPARE(changes, 1);
        editor->clearText();
        QCOMPARE(changes, 2);
        QCOMPARE(editor->textLength(), qint64(0));
        QTest::keyClick(editor, 'q');
        QCOMPARE(changes, 3);
        editor->setWordWrap(false);
        QCOMPARE(changes, 4);
        QCOMPARE(editor->text(), std::string("q"));
    }

    void keyDownCodes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // A held modifier goes down first and is reported as well.
        QTest::addColumn<QList<int>>("codes");
        // clang-format off
        QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << 0 << QList<int>{20};
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 0 << QList<int>{45};
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << QList<int>{16, 45};
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << QList<int>{65};
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << QList<int>{55};
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << QList<int>{116};
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << QList<int>{13};
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << QList<int>{46};
        QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier) << QList<int>{18, 88};
        // The keypad modifier says where the key sits and is not a key pressed before it, so a
        // single code is expected.
        QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << QList<int>{97};
        // clang-format on
    }
    void keyDownCodes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, codes);
        // A click is a press and a release. The exact comparison of the lists also shows that the
        // release reports nothing.
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(keys, codes);
    }

    void autoRepeatRaisesEveryTime()
    {
        for (int i = 0; i < 300; ++i) {
            // The last argument marks every event after the first as an auto-repeat. Each of them
            // must still report the key, insert its letter and notify.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"),
                            i > 0);
            QApplication::sendEvent(editor, &press);
        }
        QCOMPARE(keys.size(), 300);
        QCOMPARE(editor->textLength(), qint64(300));
        QCOMPARE(changes, 300);
    }

    void insertTogglesOverwrite()
    {
        QTest::keyClicks(editor, QStringLiteral("abc"));
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(editor->overwriteMode());
        // The cursor stands before the a, so in overwrite mode X takes its place and the length
        // stays 3.
        QTest::keyClick(editor, 'X');
        QCOMPARE(editor->text(), std::string("Xbc"));
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(!editor->overwriteMode());
    }

    // Tab is tried with and without Ctrl, and neither may put a character into the text.
    void tabNeverInserts()
    {
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->textLength(), qint64(0));
    }

    // Read-only holds off typing, deleting, pasting and cutting by the user. clearText and
    // setText, which the program calls itself, still work and leave the setting on.
    void readOnlyRefusesEditsButNotCommands()
    {
        editor->setText("fest");
        editor->setReadOnly(true);
        changes = 0;
        QTest::keyClicks(editor, QStringLiteral("xy"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::clipboard()->setText(QStringLiteral("neu"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(editor->text(), std::string("fest"));
        QCOMPARE(changes, 0);
        // Copying still works.
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("fest"));
        editor->clearText();
        // Exactly one notification, from clearText: the refused keys before it and the copy have
        // added none.
        QCOMPARE(changes, 1);
        editor->setText("geladen");
        QCOMPARE(editor->text(), std::string("geladen"));
        QVERIFY(editor->isReadOnly());
    }

    void textLimitCutsPasteToFit()
    {
        editor->setTextLimit(5);
        QApplication::clipboard()->setText(QStringLiteral("ab\ncdef"));
        editor->paste();
        // The break uses two of the five places: 2 + 2 + 1 leaves room for the c, and "def" is
        // dropped.
        QCOMPARE(editor->text(), std::string("ab\r\nc"));
        QTest::keyClick(editor, 'z');
        QCOMPARE(editor->textLength(), qint64(5));
        editor->setWordWrap(false); // a rebuild brings the default limit back
        QCOMPARE(editor->textLimit(), qint64(2147483632)); // 0x7FFFFFF0
        // With the default limit back, the key refused at length 5 is now taken and gives 6.
        QTest::keyClick(editor, 'z');
        QCOMPARE(editor->textLength(), qint64(6));
    }

    void bigPasteKeepsCountsRight()
    {
        // 10 MB in lines of 79 characters and a break.
        const QString lineText = QString(79, u'w') + u'\n';
        QString big;
        big.reserve(10'000'000);
        // Stops at 9999920 characters, which is 124999 lines of 80. In the editor each break
        // counts two, so the expected length is 124999 times 81.
        while (big.size() < 10'000'000 - lineText.size())
            big += lineText;
        const qint64 lines = big.size() / lineText.size();
        // Without word wrap a line is a paragraph, so the expected count follows from the number
        // of breaks and not from the font.
        editor->setWordWrap(false);
        auto *mime = new QMimeData;
        mime->setText(big);
        // The clipboard takes ownership of the data, so mime is not deleted here.
        QApplication::clipboard()->setMimeData(mime);
        editor->paste();
        QCOMPARE(editor->textLength(), lines * 81);
        QCOMPARE(editor->lineCount(), int(lines));
        QCOMPARE(editor->line(int(lines) - 1), std::string(79, 'w'));
    }
};

// Supplies main with a QApplication and QtTest's reading of the command line, by which
// fileTheMemoryCannotHoldLeavesTheTextAlone starts itself alone in a second process.
QTEST_MAIN(RichEditControlTest)
#include "tst_richeditcontrol.moc"
