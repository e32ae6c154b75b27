// What the program takes from Qt's inside is there in the Qt in use: each row names one piece,
// so that a Qt without it fails here by name rather than quietly elsewhere (counts that lag
// behind, a typed file name replaced, a font sample left alone, a slow save, the session's
// end asked inside long work).
#include "platform/qtinternals/QtInternals.h"
#include "support/QtPrivateBuild.h"

#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVersionNumber>
#include <QtTest>

#include <string>

class QtInternalsTest : public QObject {
    Q_OBJECT
private slots:
    void qtHasIt_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("fileNameEdit") << QStringLiteral("fileNameEdit");
        QTest::newRow("_q_autoCompleteFileName") << QStringLiteral("_q_autoCompleteFileName");
        QTest::newRow("qt_fontDialog_sampleEdit") << QStringLiteral("qt_fontDialog_sampleEdit");
        QTest::newRow("text document piece table") << QStringLiteral("pieces");
        QTest::newRow("QSmSocketReceiver") << QStringLiteral("QSmSocketReceiver");
        QTest::newRow("text layout lines") << QStringLiteral("lines");
    }
    void qtHasIt()
    {
        QFETCH(QString, piece);
        if (piece == u"fileNameEdit" || piece == u"_q_autoCompleteFileName") {
            QFileDialog dialog;
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QVERIFY(qtinternals::fileDialogNameField(dialog) != nullptr);
            // From Qt 6.5 on the completion is no slot of the dialog's; the dialog's own clearing
            // of the selection as the user types covers it (tst_filedialogs types such names).
            if (piece == u"_q_autoCompleteFileName" &&
                QLibraryInfo::version() < QVersionNumber(6, 5))
                QVERIFY(qtinternals::hasNameCompletion(dialog));
        } else if (piece == u"qt_fontDialog_sampleEdit") {
            QFontDialog dialog;
            dialog.setOption(QFontDialog::DontUseNativeDialog);
            QVERIFY(qtinternals::fontDialogSample(dialog) != nullptr);
        } else if (piece == u"QSmSocketReceiver") {
            // The X11 platform, which the tests do not run on, names its receiver so.
            QFile platform(QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                           QStringLiteral("/libQt6XcbQpa.so.6"));
            QVERIFY2(platform.open(QIODevice::ReadOnly), qPrintable(platform.fileName()));
            QVERIFY(platform.readAll().contains("QSmSocketReceiver"));
            QObject other;
            QSocketNotifier notifier(0, QSocketNotifier::Read, &other);
            notifier.setEnabled(false);
            QVERIFY(!qtinternals::isSessionManagerNotifier(&notifier));
        } else if (piece == u"lines") {
            // A layout's lines after the first, replaced by those of a layout of the text from
            // the second line on, are the same lines; the lines after a splice move.
            const QString text = QStringLiteral("eins zwei drei vier f\u00fcnf sechs sieben acht");
            const auto laidOut = [](QTextLayout &layout) {
                layout.beginLayout();
                qreal y = 0;
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    line.setLineWidth(60);
                    line.setPosition(QPointF(0, y));
                    y += line.height();
                }
                layout.endLayout();
            };
            const auto lines = [](const QTextLayout &layout) {
                QList<QPointF> starts;
                for (int i = 0; i < layout.lineCount(); ++i)
                    starts << QPointF(layout.lineAt(i).textStart(), layout.lineAt(i).y());
                return starts;
            };
            QTextLayout whole(text, QFont());
            laidOut(whole);
            QVERIFY(whole.lineCount() > 3);
            const QList<QPointF> before = lines(whole);
            const int second = whole.lineAt(1).textStart();
            QTextLayout rest(text.mid(second), QFont());
            laidOut(rest);
            if (!kBuiltOnQtPrivateData) {
                // Declined, changing nothing: Qt lays the paragraph out itself.
                QVERIFY(!qtinternals::spliceLayoutLines(whole, 1, whole.lineCount(), rest,
                                                        rest.lineCount(), second, 0, 0));
                QCOMPARE(lines(whole), before);
                return;
            }
            QVERIFY(qtinternals::spliceLayoutLines(whole, 1, whole.lineCount(), rest,
                                                   rest.lineCount(), second, 0, 0));
            QList<QPointF> expected = before;
            // The rest was laid out from the top.
            const qreal top = before[1].y();
            for (qsizetype i = 1; i < expected.size(); ++i)
                expected[i].ry() -= top;
            QCOMPARE(lines(whole), expected);
            QVERIFY(qtinternals::spliceLayoutLines(whole, 1, 2, rest, 0, second, 3, 10));
            QCOMPARE(whole.lineCount(), before.size() - 1);
            QCOMPARE(lines(whole)[1], expected[2] + QPointF(3, 10));
            QVERIFY(!qtinternals::spliceLayoutLines(whole, 2, 1, rest, 0, 0, 0, 0));
        } else {
            // The pieces, put together, are the document's text as the public API gives it;
            // edits in the middle split the text into several pieces.
            QCOMPARE(qtinternals::canReadTextPieces(), kBuiltOnQtPrivateData);
            std::u16string_view text;
            if (!kBuiltOnQtPrivateData) {
                QTextDocument document;
                QVERIFY(!qtinternals::TextPieces(document).next(text));
                return;
            }
            QTextDocument document;
            document.setPlainText(QStringLiteral("erste Zeile\nzweite"));
            QTextCursor cursor(&document);
            cursor.setPosition(6);
            cursor.insertText(QStringLiteral("lange\n"));
            cursor.setPosition(2);
            cursor.insertText(QStringLiteral("\u00e4"));
            std::u16string joined;
            int pieces = 0;
            for (qtinternals::TextPieces read(document); read.next(text); ++pieces)
                joined += text;
            QVERIFY(pieces > 1);
            const QString expected = document.toRawText() + QChar::ParagraphSeparator;
            QCOMPARE(QString::fromStdU16String(joined), expected);
        }
    }
};

QTEST_MAIN(QtInternalsTest)
#include "tst_qtinternals.moc"
