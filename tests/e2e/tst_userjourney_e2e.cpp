// The program as a user meets it on a desktop with a window manager, keys only: type a text,
// save it under a new name through the save dialog, start anew, reopen it, change and save it,
// print it on a private CUPS scheduler, and end through "Beenden" answering the prompt.
#include "print/support/PdfWords.h"
#include "print/support/PrivateCups.h"
#include "support/DesktopSession.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the file holds the bytes; the bytes it holds then.
QByteArray waitForBytes(const QString &path, const QByteArray &expected, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    QByteArray bytes;
    do {
        bytes = fileBytes(path);
        if (bytes == expected)
            break;
        QThread::msleep(50);
    } while (waited.elapsed() < timeoutMs);
    return bytes;
}

QStringList wordsOf(const QList<PdfPage> &pages)
{
    QStringList words;
    for (const PdfPage &page : pages)
        for (const PdfWord &word : page.words)
            words << word.text;
    return words;
}

} // namespace

class UserJourneyE2eTest : public QObject {
    Q_OBJECT
private slots:
    void typeSaveReopenPrintAndEnd()
    {
        // The scheduler first: the program finds it through the environment it inherits.
        PrivateCups cups;
        QVERIFY2(cups.running(), qPrintable(cups.error()));
        QVERIFY2(cups.addQueue("Test") && cups.setDefault("Test"), qPrintable(cups.error()));
        QTemporaryDir home;
        const QString brief = home.filePath(QStringLiteral("brief.txt"));

        DesktopSession desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(desktop.startProgram(), "the program's window did not appear");

        desktop.type(QStringLiteral("Hallo Welt"));
        desktop.keys({QStringLiteral("Return")});
        desktop.type(QStringLiteral("zweite Zeile"));

        // "Speichern unter": the name without extension gets the text type's.
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("u")});
        QVERIFY2(!desktop.waitForWindow(QStringLiteral("^Speichern unter$")).isEmpty(),
                 "no save dialog");
        desktop.type(home.filePath(QStringLiteral("brief")));
        desktop.keys({QStringLiteral("Return")});
        QVERIFY(desktop.waitForGone(QStringLiteral("^Speichern unter$")));
        QCOMPARE(waitForBytes(brief, "Hallo Welt\r\nzweite Zeile"),
                 QByteArray("Hallo Welt\r\nzweite Zeile"));

        // "Neu" asks nothing for a saved text, then "Öffnen" brings the file back.
        QVERIFY(desktop.waitForActive(desktop.mainWindow));
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("Return")});
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY2(!desktop.waitForWindow(QStringLiteral("^Öffnen$")).isEmpty(), "no open dialog");
        desktop.type(brief);
        desktop.keys({QStringLiteral("Return")});
        QVERIFY(desktop.waitForGone(QStringLiteral("^Öffnen$")));
        QVERIFY(desktop.waitForActive(desktop.mainWindow));

        // Typed at the start of the reopened text, and saved under the same name.
        desktop.type(QStringLiteral("Neu: "));
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("s")});
        QCOMPARE(waitForBytes(brief, "Neu: Hallo Welt\r\nzweite Zeile"),
                 QByteArray("Neu: Hallo Welt\r\nzweite Zeile"));

        // "Drucke Text" through the print dialog, confirmed with Enter.
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("d")});
        const QString printDialog = desktop.waitForWindow(QStringLiteral("^Drucken$"));
        if (printDialog.isEmpty())
            desktop.keepScreenshot("journey_print");
        QVERIFY2(!printDialog.isEmpty(), "no print dialog");
        QVERIFY(desktop.waitForActive(printDialog));
        desktop.keys({QStringLiteral("Return")});
        QVERIFY(desktop.waitForGone(QStringLiteral("^Drucken$")));
        const QList<KeptJob> jobs = cups.waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().title, QStringLiteral("Quillora (V0.9)"));
        const QStringList printed = wordsOf(readPdfWords(jobs.first().document));
        QCOMPARE(printed,
                 QStringList({"Quillora", "(V0.9)", "Neu:", "Hallo", "Welt", "zweite", "Zeile"}));

        // A change, then "Beenden": the prompt comes, "Nein" ends the program unsaved.
        QVERIFY(desktop.waitForActive(desktop.mainWindow));
        desktop.type(QStringLiteral("x"));
        desktop.keys({QStringLiteral("alt+d"), QStringLiteral("b")});
        const QString prompt = desktop.waitForWindow(QStringLiteral("^Informationen$"));
        QVERIFY2(!prompt.isEmpty(), "no prompt before the end");
        QVERIFY(desktop.waitForActive(prompt));
        desktop.keys({QStringLiteral("n")});
        QVERIFY2(desktop.program.waitForFinished(10000), "the program did not end");
        QCOMPARE(desktop.program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.program.exitCode(), 0);
        QCOMPARE(fileBytes(brief), QByteArray("Neu: Hallo Welt\r\nzweite Zeile"));
    }
};

int main(int argc, char **argv)
{
    // Only the program uses the test's own X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    UserJourneyE2eTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userjourney_e2e.moc"
