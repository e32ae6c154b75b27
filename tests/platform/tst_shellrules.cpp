// The application title, the failure box's period rule and the automatic menu accelerators.
#include "platform/ApplicationTitle.h"
#include "platform/MenuAccelerators.h"

#include <QtTest>

class ShellRulesTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs this table with applicationTitle() by the _data suffix; the same holds for the
    // other tables below.
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper-case extension") << "Editor.EXE"
                                              << "Editor";
        // The name ends at its first dot, not its last: MY.EDIT.exe leaves MY, and lowering all
        // but the first letter gives My.
        QTest::newRow("two dots") << "MY.EDIT.exe"
                                  << "My";
        QTest::newRow("digit kept") << "notepad2.exe"
                                    << "notepad2";
        QTest::newRow("folders") << "/usr/lib/Some.Dir/QUILLORA"
                                 << "Quillora";
        // Folders have to go before the dot is looked for. Cutting the whole path at its first dot
        // would leave /opt/app and the title app.
        QTest::newRow("dot in folder only") << "/opt/app.d/quillora"
                                            << "quillora";
        // Only the letters after the first are lowered; the first is not raised, so eDITOR becomes
        // editor and not Editor.
        QTest::newRow("first keeps case") << "/bin/eDITOR"
                                          << "editor";
        // The first dot is at position 0, so nothing stands before it and the title is empty.
        QTest::newRow("leading dot") << "/bin/.hidden"
                                     << "";
    }
    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(applicationTitleFromPath(path.toStdString())), title);
    }

    // The rows divide by the code of the last character: those above '.' (46) get a period, such
    // as '5' (53), ':' (58) and '?' (63), while '.' itself and those below it do not, such as ' '
    // (32), '!' (33), ')' (41), ',' (44) and '-' (45).
    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Datei fehlt"
                                << "Datei fehlt.";
        QTest::newRow("digit") << "Code 5"
                               << "Code 5.";
        QTest::newRow("colon") << "Fehler:"
                               << "Fehler:.";
        QTest::newRow("question mark") << "Wirklich?"
                                       << "Wirklich?.";
        // toStdString() gives UTF-8, where ß ends in the byte 0x9F. Read as a signed char that is
        // negative and would sort below '.', so this row fails if the sign is not taken into
        // account.
        QTest::newRow("umlaut") << "Datei zu groß"
                                << "Datei zu groß.";
        QTest::newRow("period") << "Fertig."
                                << "Fertig.";
        QTest::newRow("exclamation") << "Achtung!"
                                     << "Achtung!";
        QTest::newRow("blank") << "Ende "
                               << "Ende ";
        QTest::newRow("parenthesis") << "(siehe oben)"
                                     << "(siehe oben)";
        QTest::newRow("hyphen") << "Ende -"
                                << "Ende -";
        QTest::newRow("comma") << "a,"
                               << "a,";
        // There is no last character to look at, and no lone period may appear.
        QTest::newRow("empty") << ""
                               << "";
    }
    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(failureBoxText(message.toStdString())), shown);
    }

    void accelerators_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("menu bar") << QStringList{"&Datei",   "&Bearbeiten", "Suchen",
                                                 "&Ansicht", "&Format",     "&Hilfe"}
                                  << QStringList{"&Datei",   "&Bearbeiten", "&Suchen",
                                                 "&Ansicht", "&Format",     "&Hilfe"};
        // Drucke Fenster finds D taken by Drucke Text and moves on to r. Druckereinrichtung then
        // finds D, r and u taken, u by Speichern unter, and gets c. The separators stay as they
        // are.
        QTest::newRow("Datei menu") << QStringList{"&Neu",
                                                   "&Öffnen",
                                                   "-",
                                                   "&Speichern",
                                                   "Speichern &unter",
                                                   "Schlie&ßen",
                                                   "-",
                                                   "&Drucke Text",
                                                   "Drucke Fenster",
                                                   "Druckereinrichtung",
                                                   "-",
                                                   "&Beenden"}
                                    << QStringList{"&Neu",
                                                   "&Öffnen",
                                                   "-",
                                                   "&Speichern",
                                                   "Speichern &unter",
                                                   "Schlie&ßen",
                                                   "-",
                                                   "&Drucke Text",
                                                   "D&rucke Fenster",
                                                   "Dru&ckereinrichtung",
                                                   "-",
                                                   "&Beenden"};
        QTest::newRow("Bearbeiten menu")
            << QStringList{"Groß-/Kleinschreibung"} << QStringList{"&Groß-/Kleinschreibung"};
        QTest::newRow("Suchen menu")
            << QStringList{"Suchen", "Ersetzen"} << QStringList{"&Suchen", "&Ersetzen"};
        QTest::newRow("Ansicht menu")
            << QStringList{"Automatischer Zeilenumbruch", "-", "Textbearbeitung sperren"}
            << QStringList{"&Automatischer Zeilenumbruch", "-", "&Textbearbeitung sperren"};
        // The first caption keeps A; the second gives up its own mark and takes its next free
        // letter, n.
        QTest::newRow("duplicate explicit loses its mark")
            << QStringList{"&Alpha", "&Anton"} << QStringList{"&Alpha", "A&nton"};
        QTest::newRow("case ignored") << QStringList{"&x", "Xylo"} << QStringList{"&x", "X&ylo"};
        // Umlauts are skipped only when a letter is picked automatically; an explicit mark on one,
        // as in &Öffnen above, stays.
        QTest::newRow("umlauts and blanks passed over")
            << QStringList{"Ä Ö b"} << QStringList{"Ä Ö &b"};
        // A caption whose letters are all taken stays unmarked rather than sharing a key.
        QTest::newRow("nothing free") << QStringList{"&a", "a"} << QStringList{"&a", "a"};
        QTest::newRow("digit") << QStringList{"&A", "A1"} << QStringList{"&A", "A&1"};
        // A doubled ampersand stands for a visible one and is no mark, so the pair stays and B
        // gets a mark of its own.
        QTest::newRow("literal ampersand") << QStringList{"&&B"} << QStringList{"&&&B"};
        // Applying the rule to its own result must change nothing.
        QTest::newRow("already applied stays")
            << QStringList{"&Suchen", "&Ersetzen"} << QStringList{"&Suchen", "&Ersetzen"};
    }
    void accelerators()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, shown);
        // The whole list is compared, since the letter a caption gets depends on those the others
        // hold.
        QCOMPARE(withAutomaticAccelerators(captions), shown);
    }
};

QTEST_APPLESS_MAIN(ShellRulesTest)
#include "tst_shellrules.moc"
