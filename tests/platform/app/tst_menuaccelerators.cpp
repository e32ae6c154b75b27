// The automatic menu accelerators.
#include "platform/app/MenuAccelerators.h"

#include <QtTest>

class MenuAcceleratorsTest : public QObject {
    Q_OBJECT
private slots:
    void accelerators_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("shown");
        // clang-format off
        QTest::newRow("menu bar") << QStringList{"&Datei", "&Bearbeiten", "Suchen", "&Ansicht", "&Format", "&Hilfe"} << QStringList{"&Datei", "&Bearbeiten", "&Suchen", "&Ansicht", "&Format", "&Hilfe"};
        // "Drucke Fenster" finds D taken by "&Drucke Text" and gets r; "Druckereinrichtung" then
        // finds D, r and u taken, the last by "Speichern &unter", and gets c. Separators pass
        // through unchanged.
        QTest::newRow("Datei menu") << QStringList{"&Neu", "&Öffnen", "-", "&Speichern", "Speichern &unter", "Schlie&ßen", "-", "&Drucke Text", "Drucke Fenster", "Druckereinrichtung", "-", "&Beenden"} << QStringList{"&Neu", "&Öffnen", "-", "&Speichern", "Speichern &unter", "Schlie&ßen", "-", "&Drucke Text", "D&rucke Fenster", "Dru&ckereinrichtung", "-", "&Beenden"};
        QTest::newRow("Bearbeiten menu") << QStringList{"Groß-/Kleinschreibung"} << QStringList{"&Groß-/Kleinschreibung"};
        QTest::newRow("Suchen menu") << QStringList{"Suchen", "Ersetzen"} << QStringList{"&Suchen", "&Ersetzen"};
        QTest::newRow("Ansicht menu") << QStringList{"Automatischer Zeilenumbruch", "-", "Textbearbeitung sperren"} << QStringList{"&Automatischer Zeilenumbruch", "-", "&Textbearbeitung sperren"};
        // The first caption keeps A; the second gives up its own mark and moves on to the next
        // free letter, n.
        QTest::newRow("duplicate explicit loses its mark") << QStringList{"&Alpha", "&Anton"} << QStringList{"&Alpha", "A&nton"};
        QTest::newRow("case ignored") << QStringList{"&x", "Xylo"} << QStringList{"&x", "X&ylo"};
        QTest::newRow("umlauts and blanks passed over") << QStringList{"Ä Ö b"} << QStringList{"Ä Ö &b"};
        QTest::newRow("nothing free") << QStringList{"&a", "a"} << QStringList{"&a", "a"};
        QTest::newRow("digit") << QStringList{"&A", "A1"} << QStringList{"&A", "A&1"};
        // Two ampersands stand for one printed ampersand, so the third one in the result is the
        // mark on B.
        QTest::newRow("literal ampersand") << QStringList{"&&B"} << QStringList{"&&&B"};
        QTest::newRow("already applied stays") << QStringList{"&Suchen", "&Ersetzen"} << QStringList{"&Suchen", "&Ersetzen"};
        // The extra mark is dropped from the caption and claims nothing, which leaves b free for
        // the second caption.
        QTest::newRow("second ampersand is no accelerator") << QStringList{"&a&b", "b"} << QStringList{"&ab", "&b"};
        // Explicit marks count before automatic ones are given out: the later "&a" reserves a, so
        // the first caption gets b, and the third, with both letters gone, ends without a mark.
        QTest::newRow("duplicate with a second ampersand") << QStringList{"ab", "&a", "&a&b"} << QStringList{"a&b", "&a", "ab"};
        QTest::newRow("literal ampersand after the accelerator") << QStringList{"&x&&y", "y"} << QStringList{"&x&&y", "&y"};
        QTest::newRow("umlaut accelerator with a second ampersand") << QStringList{"&Ö&b", "b"} << QStringList{"&Öb", "&b"};
        // With S taken, both marks go and no other letter is left to try.
        QTest::newRow("duplicate whose second mark is taken too") << QStringList{"&S", "&S&S"} << QStringList{"&S", "SS"};
        // clang-format on
    }
    void accelerators()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, shown);
        const QStringList once = withAutomaticAccelerators(captions);
        QCOMPARE(once, shown);
        // A submenu gets the rule at every opening: the second time changes nothing.
        QCOMPARE(withAutomaticAccelerators(once), once);
    }
};

// The rule works on plain string lists, so no application object is needed.
QTEST_APPLESS_MAIN(MenuAcceleratorsTest)
#include "tst_menuaccelerators.moc"
