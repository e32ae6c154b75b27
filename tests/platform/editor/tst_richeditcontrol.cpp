// The editor control: counts, lines, what enters the text, and its notifications.
#include "platform/editor/RichEditControl.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

namespace {

// A paragraph of short words about two and a half times as wide as the editor's lines.
std::string paragraphOfWidths(const RichEditControl &editor, double widths)
{
    const QFontMetricsF metrics(editor.font());
    const qreal available = editor.viewport()->width() - 2 * editor.document()->documentMargin();
    std::string text;
    while (metrics.horizontalAdvance(QString::fromStdString(text)) < widths * available)
        text += "ab ";
    return text + "ab";
}

} // namespace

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
        QTest::newRow("empty") << QByteArray("") << 0 << qint64(0);
        QTest::newRow("word") << QByteArray("Wort") << 1 << qint64(4);
        QTest::newRow("word and break") << QByteArray("Wort\r\n") << 1 << qint64(6);
        QTest::newRow("word and two breaks") << QByteArray("Wort\r\n\r\n") << 2 << qint64(8);
        QTest::newRow("empty line between") << QByteArray("a\r\n\r\nb") << 3 << qint64(6);
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc") << 3 << qint64(7);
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

    void typedCharactersOutsideTheCodePageBecomeQuestionMarks_data()
    {
        QTest::addColumn<QStringList>("keys"); // the text of each key event
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("bytes");
        // clang-format off
        QTest::newRow("letters") << QStringList{"a", "Ω", "€", "ü", "中"} << 0 << "a?€ü?" << QByteArray("a?\x80\xFC?");
        QTest::newRow("invisible format character") << QStringList{"\u200B"} << 0 << "?" << QByteArray("?");
        QTest::newRow("private use") << QStringList{"\uE000"} << 0 << "?" << QByteArray("?");
        QTest::newRow("beyond 16 bits is one character") << QStringList{"😀"} << 0 << "?" << QByteArray("?");
        QTest::newRow("AltGr") << QStringList{"ł", "€"} << int(Qt::ControlModifier | Qt::AltModifier) << "?€" << QByteArray("?\x80");
        // clang-format on
    }
    void typedCharactersOutsideTheCodePageBecomeQuestionMarks()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, modifiers);
        QFETCH(QString, shown);
        QFETCH(QByteArray, bytes);
        // Key events as a keyboard layout with these characters sends them.
        for (const QString &text : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::KeyboardModifiers(modifiers),
                            text);
            QApplication::sendEvent(editor, &press);
        }
        QCOMPARE(editor->toPlainText(), shown);
        QCOMPARE(editor->text(), bytes.toStdString());
        QCOMPARE(editor->textLength(), qint64(bytes.size()));
    }

    void pasteIsFilteredAndBreaksCountTwo()
    {
        QApplication::clipboard()->setText(QStringLiteral("x中\r\ny\u2028z\nw😀\u200B"));
        editor->paste();
        QCOMPARE(editor->toPlainText(), QStringLiteral("x?\ny?z\nw??"));
        QCOMPARE(editor->text(), std::string("x?\r\ny?z\r\nw??"));
        QCOMPARE(editor->textLength(), qint64(12));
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
        QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << 0 << QList<int>{20};
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 0 << QList<int>{45};
        QTest::newRow("Shift+Insert")
            << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << QList<int>{16, 45};
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << QList<int>{65};
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << QList<int>{55};
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << QList<int>{116};
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << QList<int>{13};
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << QList<int>{46};
        QTest::newRow("Alt+X") << int(Qt::Key_X) << int(Qt::AltModifier) << QList<int>{18, 88};
        QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << QList<int>{97};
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
        QCOMPARE(editor->textLimit(), RichEditControl::kMaximumTextLimit);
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
