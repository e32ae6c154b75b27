// The editor control: counts, lines, what enters the text, and its notifications.
#include "platform/editor/RichEditControl.h"
#include "support/Paragraph.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

class RichEditControlTest : public QObject {
    Q_OBJECT
    RichEditControl *editor = nullptr;
    int changes = 0;
    QList<int> keys;

private slots:
    void init()
    {
        editor = new RichEditControl;
        editor->resize(465, 393);
        editor->show();
        editor->activateWindow();
        editor->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        changes = 0;
        keys.clear();
        connect(editor, &RichEditControl::changed, this, [this] { ++changes; });
        connect(editor, &RichEditControl::keyDown, this,
                [this](std::uint16_t key, Qt::KeyboardModifiers) { keys << key; });
    }
    void cleanup() { delete editor; }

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
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc") << 3 << qint64(7);
        // clang-format on
    }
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

    void wrappedParagraphCountsDisplayedLines()
    {
        const std::string paragraph = paragraphOfWidths(*editor, 2.5);
        editor->setText(paragraph);
        QCOMPARE(editor->lineCount(), 3);
        std::string joined;
        for (int i = 0; i < 3; ++i)
            joined += editor->line(i);
        QCOMPARE(joined, paragraph);

        editor->setWordWrap(false);
        QCOMPARE(editor->lineCount(), 1);
        QCOMPARE(editor->line(0), paragraph);
        editor->setWordWrap(true);
        QCOMPARE(editor->lineCount(), 3);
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
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->lineCount(), 2);
    }

    void longLineIsReadUpTo4096Characters()
    {
        editor->setWordWrap(false);
        editor->setText(std::string(5000, 'x') + "\r\nkurz");
        QCOMPARE(editor->lineCount(), 2);
        QCOMPARE(editor->line(0), std::string(4096, 'x'));
        QCOMPARE(editor->line(1), std::string("kurz"));
    }

    void everyByteSurvives()
    {
        std::string bytes;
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

    void typedCharactersOutsideTheCodePageBecomeQuestionMarks()
    {
        // Key events as a keyboard layout with these characters sends them.
        for (const QChar ch : QStringLiteral("aΩ€ü中")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
        QCOMPARE(editor->text(), std::string("a?\x80\xFC?"));
        QCOMPARE(editor->textLength(), qint64(5));
    }

    void everyWayInFollowsTheCodePage_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QByteArray>("held");
        const char *ways[] = {"key", "input method", "paste"};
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
        };
        for (int way = 0; way < 3; ++way)
            for (const auto &c : cases)
                QTest::addRow("%s, %s", c.name, ways[way]) << way << c.entered << c.held;
    }
    void everyWayInFollowsTheCodePage()
    {
        QFETCH(int, way);
        QFETCH(QString, entered);
        QFETCH(QByteArray, held);
        if (way == 0) {
            // One key event for each character, as a keyboard layout or compose key sends them.
            for (qsizetype i = 0; i < entered.size(); ++i) {
                const qsizetype n = entered[i].isHighSurrogate() && i + 1 < entered.size() &&
                                            entered[i + 1].isLowSurrogate()
                                        ? 2
                                        : 1;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                                entered.mid(i, n));
                QApplication::sendEvent(editor, &press);
                i += n - 1;
            }
        } else if (way == 1) {
            QInputMethodEvent commit;
            commit.setCommitString(entered);
            QApplication::sendEvent(editor, &commit);
        } else {
            QApplication::clipboard()->setText(entered);
            editor->paste();
        }
        QCOMPARE(QByteArray::fromStdString(editor->text()), held);
        // What is shown is what is counted and saved.
        QCOMPARE(editor->toPlainText(), QString::fromLatin1(held));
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
        QCOMPARE(text->characterCount(), 10);
        QCOMPARE(text->text(3, 8), QStringLiteral("lo\nWe"));
        int start = -1, end = -1;
        QMap<QString, QString> attributes;
        for (const QString &pair :
             text->attributes(7, &start, &end).split(u';', Qt::SkipEmptyParts))
            attributes.insert(pair.section(u':', 0, 0), pair.section(u':', 1));
        QCOMPARE(attributes.value("font-size"), size);
        QCOMPARE(attributes.value("font-family"), QStringLiteral("\"Arial\""));
        QCOMPARE(attributes.value("font-weight"), weight);
        QCOMPARE(attributes.value("font-style"), QStringLiteral("normal"));
        QVERIFY(start <= 7 && 7 < end);
    }

    void altGrTypesThroughTheCodePage()
    {
        // AltGr comes as Ctrl+Alt: typed text, not a command.
        for (const QString &text : {QStringLiteral("ł"), QStringLiteral("€")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown,
                            Qt::ControlModifier | Qt::AltModifier, text);
            QApplication::sendEvent(editor, &press);
        }
        QCOMPARE(editor->toPlainText(), QStringLiteral("?€"));
        QCOMPARE(editor->text(), std::string("?\x80"));
    }

    void pasteIsFilteredAndBreaksCountTwo()
    {
        QApplication::clipboard()->setText(QStringLiteral("x中\r\ny\u2028z\nw"));
        editor->paste();
        QCOMPARE(editor->text(), std::string("x?\r\ny?z\r\nw"));
        QCOMPARE(editor->textLength(), qint64(10));
        QCOMPARE(editor->lineCount(), 3);
    }

    void shiftEnterIsAPlainLineBreak()
    {
        QTest::keyClick(editor, 'a');
        QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(editor, 'b');
        QCOMPARE(editor->text(), std::string("a\r\nb"));
    }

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
        QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << QList<int>{97};
        // clang-format on
    }
    void keyDownCodes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, codes);
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(keys, codes);
    }

    void autoRepeatRaisesEveryTime()
    {
        for (int i = 0; i < 300; ++i) {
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
        QTest::keyClick(editor, 'X');
        QCOMPARE(editor->text(), std::string("Xbc"));
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(!editor->overwriteMode());
    }

    void tabNeverInserts()
    {
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->textLength(), qint64(0));
    }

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
        QCOMPARE(editor->text(), std::string("ab\r\nc"));
        QTest::keyClick(editor, 'z');
        QCOMPARE(editor->textLength(), qint64(5));
        editor->setWordWrap(false); // a rebuild brings the default limit back
        QCOMPARE(editor->textLimit(), qint64(2147483632)); // 0x7FFFFFF0
        QTest::keyClick(editor, 'z');
        QCOMPARE(editor->textLength(), qint64(6));
    }

    void bigPasteKeepsCountsRight()
    {
        // 10 MB in lines of 79 characters and a break.
        const QString lineText = QString(79, u'w') + u'\n';
        QString big;
        big.reserve(10'000'000);
        while (big.size() < 10'000'000 - lineText.size())
            big += lineText;
        const qint64 lines = big.size() / lineText.size();
        editor->setWordWrap(false);
        auto *mime = new QMimeData;
        mime->setText(big);
        QApplication::clipboard()->setMimeData(mime);
        editor->paste();
        QCOMPARE(editor->textLength(), lines * 81);
        QCOMPARE(editor->lineCount(), int(lines));
        QCOMPARE(editor->line(int(lines) - 1), std::string(79, 'w'));
    }
};

QTEST_MAIN(RichEditControlTest)
#include "tst_richeditcontrol.moc"
