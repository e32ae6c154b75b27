// What the status panel says about the document's file, new or filed.
#include "document/FileStatus.h"

#include <QtTest>

// Compares the six texts that fileStatus returns for a path and a new-document flag with an
// expected list. Each row holds them in the order path, directory, name, extension, everSaved,
// changeSaved, the order in which the test slot collects the fields, so the two must change
// together.
class FileStatusTest : public QObject {
    Q_OBJECT
private slots:
    void fileStatus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("newDocument");
        QTest::addColumn<QStringList>("shown");
        // clang-format off
        QTest::newRow("new document") << "" << true << QStringList{"<nicht vergeben>", "<nicht vergeben>", "neu.txt", ".txt", "nein", "-"};
        // The flag outranks the path: a path that is still set must not show through, and the
        // texts equal those for an empty path.
        QTest::newRow("new after a file") << "/home/anna/brief.txt" << true << QStringList{"<nicht vergeben>", "<nicht vergeben>", "neu.txt", ".txt", "nein", "-"};
        QTest::newRow("text file") << "/home/anna/brief.txt" << false << QStringList{"/home/anna/brief.txt", "/home/anna/", "brief.txt", ".txt", "ja", "ja"};
        QTest::newRow("html file") << "/tmp/Seite.html" << false << QStringList{"/tmp/Seite.html", "/tmp/", "Seite.html", ".html", "ja", "ja"};
        QTest::newRow("no extension") << "/home/anna/LIESMICH" << false << QStringList{"/home/anna/LIESMICH", "/home/anna/", "LIESMICH", "", "ja", "ja"};
        // The extension is taken from the name alone; the dot in a.b must not start one.
        QTest::newRow("dot in a folder only") << "/home/a.b/notiz" << false << QStringList{"/home/a.b/notiz", "/home/a.b/", "notiz", "", "ja", "ja"};
        QTest::newRow("umlauts") << "/home/jörg/Grüße.txt" << false << QStringList{"/home/jörg/Grüße.txt", "/home/jörg/", "Grüße.txt", ".txt", "ja", "ja"};
        // clang-format on
    }
    void fileStatus()
    {
        QFETCH(QString, path);
        QFETCH(bool, newDocument);
        QFETCH(QStringList, shown);
        // The leading :: is needed because the slot of the same name hides the free function.
        const FileStatus status = ::fileStatus(path.toStdString(), newDocument);
        const QStringList actual{
            QString::fromStdString(status.path),      QString::fromStdString(status.directory),
            QString::fromStdString(status.name),      QString::fromStdString(status.extension),
            QString::fromStdString(status.everSaved), QString::fromStdString(status.changeSaved)};
        QCOMPARE(actual, shown);
    }
};

QTEST_APPLESS_MAIN(FileStatusTest)
#include "tst_filestatus.moc"
