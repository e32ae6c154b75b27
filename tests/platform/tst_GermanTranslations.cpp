/*
 * Installs the German translations on the running application and looks up texts of Qt's own
 * dialogs by context and English source. A text without a translation comes back in English, so a
 * catalogue that did not load fails the comparison. The second test covers repeated installation.
 */
#include "platform/GermanTranslations.h"

#include <QApplication>
#include <QTranslator>
#include <QtTest>

class tst_GermanTranslations : public QObject {
    Q_OBJECT
private slots:
    void qtDialogsSpeakGerman_data();
    void qtDialogsSpeakGerman();
    void secondCallAddsNothing();
};

void tst_GermanTranslations::qtDialogsSpeakGerman_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    QTest::newRow("save dialog") << "QFileDialog"
                                 << "Save As"
                                 << "Speichern unter";
    QTest::newRow("font dialog") << "QFontDialog"
                                 << "&Underline"
                                 << "&Unterstrichen";
    QTest::newRow("buttons") << "QPlatformTheme"
                             << "&Yes"
                             << "&Ja";
}

void tst_GermanTranslations::qtDialogsSpeakGerman()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, german);

    // The tests run under LANG=C.UTF-8, so the catalogue is not picked by the locale.
    installGermanTranslations(*qApp);
    QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), german);
}

void tst_GermanTranslations::secondCallAddsNothing()
{
    installGermanTranslations(*qApp);
    // The baseline is taken after one call rather than assumed, because qApp is shared by all
    // tests here and may already own translators. Counting its QTranslator children shows whether
    // the next call adds one.
    const qsizetype before = qApp->findChildren<QTranslator *>().size();
    installGermanTranslations(*qApp);
    QCOMPARE(qApp->findChildren<QTranslator *>().size(), before);
}

QTEST_MAIN(tst_GermanTranslations)
#include "tst_GermanTranslations.moc"
