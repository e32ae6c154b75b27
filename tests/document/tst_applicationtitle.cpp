// The application title from the program file and the failure box's period rule.
#include "document/ApplicationTitle.h"

#include <QtTest>

// Checks two text rules: the title made from a program path, and the period put after a failure
// message. Qt Test runs each test slot once per row of the matching _data slot; the text goes in
// as a UTF-8 std::string and the result is compared as a QString.
class ApplicationTitleTest : public QObject {
    Q_OBJECT
private slots:
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // clang-format off
        QTest::newRow("upper-case extension") << "Editor.EXE" << "Editor";
        // The name ends at its first dot, not its last, and capitals after the first letter become
        // small: MY.EDIT.exe gives MY, then My.
        QTest::newRow("two dots") << "MY.EDIT.exe" << "My";
        QTest::newRow("digit kept") << "notepad2.exe" << "notepad2";
        QTest::newRow("folders") << "/usr/lib/Some.Dir/QUILLORA" << "Quillora";
        QTest::newRow("dot in folder only") << "/opt/app.d/quillora" << "quillora";
        QTest::newRow("first keeps case") << "/bin/eDITOR" << "editor";
        // Nothing stands before the first dot, so the title is empty.
        QTest::newRow("leading dot") << "/bin/.hidden" << "";
        // clang-format on
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(applicationTitleFromPath(path.toStdString())), title);
    }

    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("letter") << "Datei fehlt" << "Datei fehlt.";
        QTest::newRow("digit") << "Code 5" << "Code 5.";
        // Colon and question mark, which come after the period in ASCII, get one added; blank,
        // exclamation mark, parenthesis, hyphen and comma, which come before it, do not.
        QTest::newRow("colon") << "Fehler:" << "Fehler:.";
        QTest::newRow("question mark") << "Wirklich?" << "Wirklich?.";
        QTest::newRow("umlaut") << "Datei zu groß" << "Datei zu groß.";
        QTest::newRow("period") << "Fertig." << "Fertig.";
        QTest::newRow("exclamation") << "Achtung!" << "Achtung!";
        QTest::newRow("blank") << "Ende " << "Ende ";
        QTest::newRow("parenthesis") << "(siehe oben)" << "(siehe oben)";
        QTest::newRow("hyphen") << "Ende -" << "Ende -";
        QTest::newRow("comma") << "a," << "a,";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(failureBoxText(message.toStdString())), shown);
    }
};

QTEST_APPLESS_MAIN(ApplicationTitleTest)
#include "tst_applicationtitle.moc"
