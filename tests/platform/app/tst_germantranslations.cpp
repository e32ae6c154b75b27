/*
 * Looks up texts of Qt's own dialogs through QCoreApplication::translate after
 * installGermanTranslations has run, so no dialog has to be opened. A second test calls the
 * function twice and counts the translators among the application's children, which must not grow.
 */
#include "platform/app/GermanTranslations.h"

#include <QApplication>
#include <QTranslator>
#include <QtTest>

class GermanTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void qtDialogsSpeakGerman_data();
    void qtDialogsSpeakGerman();
    void secondCallAddsNothing();
};

void GermanTranslationsTest::qtDialogsSpeakGerman_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");

    // clang-format off
    QTest::newRow("save dialog") << "QFileDialog" << "Save As" << "Speichern unter";
    // The ampersand belongs to the lookup key: without an exact match translate hands back the
    // English text and the comparison fails.
    QTest::newRow("font dialog") << "QFontDialog" << "&Underline" << "&Unterstrichen";
    QTest::newRow("buttons") << "QPlatformTheme" << "&Yes" << "&Ja";
    // clang-format on
}

void GermanTranslationsTest::qtDialogsSpeakGerman()
{
    QFETCH(QString, context);
    QFETCH(QString, english);
    QFETCH(QString, german);

    // The tests run under LANG=C.UTF-8, so the catalogue is not picked by the locale.
    installGermanTranslations(*qApp);
    QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), german);
}

void GermanTranslationsTest::secondCallAddsNothing()
{
    installGermanTranslations(*qApp);
    // Counted after a first call, so the test holds whether or not another test has installed the
    // translators before.
    const qsizetype before = qApp->findChildren<QTranslator *>().size();
    installGermanTranslations(*qApp);
    QCOMPARE(qApp->findChildren<QTranslator *>().size(), before);
}

QTEST_MAIN(GermanTranslationsTest)
#include "tst_germantranslations.moc"
