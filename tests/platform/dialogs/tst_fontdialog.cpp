/*
 * Tests the font dialog on two levels: takeConfirmedFont is called directly with plain values, and
 * FontDialog is opened through Execute while a scripted handler works the QFontDialog that
 * appears. A handler is registered on a DialogScript before Execute, because Execute returns after
 * the dialog has closed. Handlers copy what they see into local variables of the test, which are
 * compared once done() has confirmed the script. The file-local helpers find lists, boxes and
 * buttons by position, object name or German caption, so the translations installed in
 * initTestCase must be in place first.
 */
#include "platform/app/GermanTranslations.h"
#include "platform/dialogs/FontDialog.h"
#include "support/AccessKeyLetters.h"
#include "support/ActiveWindow.h"
#include "support/DialogScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

// QTest::addColumn and QFETCH carry the values of a row in a QVariant, which needs the type to be
// known to the meta-type system.
Q_DECLARE_METATYPE(FontDescription)

char *toString(const FontDescription &font)
{
    // QCOMPARE prints both sides through this overload when they differ, and frees the returned
    // array itself, so it has to come from QTest::toString and not from a local buffer. A bold red
    // Arial reads "Arial -16 bold #ff0000 charset 1 pitch 1".
    return QTest::toString(QStringLiteral("%1 %2%3%4%5%6 %7 charset %8 pitch %9")
                               .arg(QString::fromStdString(font.name))
                               .arg(font.height)
                               .arg(font.bold ? " bold" : "")
                               .arg(font.italic ? " italic" : "")
                               .arg(font.underline ? " underline" : "")
                               .arg(font.strikeOut ? " strikeout" : "")
                               .arg(toQColor(font.color).name())
                               .arg(font.charset)
                               .arg(font.pitch));
}

namespace {

// Fields not named here keep the defaults of FontDescription. The colour is set even when the
// caller leaves it out, so a row without a colour means black.
FontDescription font(const QString &name, int height, int charset, QColor colour = Qt::black)
{
    FontDescription description;
    description.name = name.toStdString();
    description.height = height;
    description.charset = charset;
    description.color = toRgbColour(colour);
    return description;
}

// Works on its own copy, so a base font shared by several rows stays as it was. All four flags are
// overwritten, including those passed as false.
FontDescription styled(FontDescription description, bool bold, bool italic, bool underline,
                       bool strikeOut)
{
    description.bold = bold;
    description.italic = italic;
    description.underline = underline;
    description.strikeOut = strikeOut;
    return description;
}

FontDescription withPitch(FontDescription description, int pitch)
{
    description.pitch = pitch;
    return description;
}

// Qt's font dialog lists faces, styles and sizes in this order.
QListView *faceList(QFontDialog *dialog)
{
    // value() gives a null pointer when the dialog has fewer lists, so callers test the result
    // before they use it.
    return dialog->findChildren<QListView *>().value(0);
}

QListView *styleList(QFontDialog *dialog)
{
    return dialog->findChildren<QListView *>().value(1);
}

QListView *sizeList(QFontDialog *dialog)
{
    return dialog->findChildren<QListView *>().value(2);
}

QComboBox *scriptBox(QFontDialog *dialog)
{
    // The script box is recognised by exclusion: it is the first combo box that does not carry the
    // object name of the colour box. Another unnamed combo box placed before it would be returned
    // instead.
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
        if (box->objectName() != QLatin1String("colourBox"))
            return box;
    return nullptr;
}

QComboBox *colourBox(QFontDialog *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("colourBox"));
}

// The caption is compared with its ampersand, so a box whose access key has moved to another
// letter is not found and the result is null.
QCheckBox *checkBox(QFontDialog *dialog, const QString &caption)
{
    for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
        if (box->text() == caption)
            return box;
    return nullptr;
}

// A click on a list entry makes it the current one.
void pick(QListView *list, const QString &entry)
{
    // The search starts at the first row and stops at one hit. MatchFixedString compares the whole
    // text without regard to case. An entry that is missing leaves the current one in place, and
    // the test then fails on its later comparisons.
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                       entry, 1, Qt::MatchFixedString);
    if (!found.isEmpty())
        list->setCurrentIndex(found.first());
}

// Picks a combo box entry the way a user does: open the list, choose, confirm.
void pick(QComboBox *box, const QString &entry)
{
    // findText returns -1 for a text that is not in the box. The loop then presses Up until the
    // limit of 40 tries ends it, so a missing entry cannot hang the test.
    const int target = box->findText(entry);
    box->setFocus();
    // Key presses make the box emit activated(), which setCurrentIndex() would not. The index is
    // read again before each press: from entry 0 to entry 3 takes three times Down.
    for (int tries = 0; box->currentIndex() != target && tries < 40; ++tries)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

QPushButton *button(QFontDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    // Null both when there is no button box and when the box lacks this button, so callers need a
    // single check.
    return buttons ? buttons->button(which) : nullptr;
}

// Keys as a keyboard sends them: each to the widget that has the focus at that moment.
void typeKeys(const QString &text)
{
    // focusWidget() is asked again for each character, because a key press may move the focus.
    // Some widget must have the focus beforehand, as the call returns null otherwise. toLatin1()
    // limits the text to Latin-1 characters.
    for (const QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data before the test it feeds.
class FontDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installGermanTranslations(*qApp); }
    void confirmedFont_data();
    void confirmedFont();
    void presetFromTheFont_data();
    void presetFromTheFont();
    void cancelKeepsTheFont();
    void underlineAndColourCarryToTheNextShowing();
    void characterSetOnConfirm_data();
    void characterSetOnConfirm();
    void eachAccessKeyReachesOneControl();
    void typedName_data();
    void typedName();
};

// "before" is the font held when the dialog opens, "openedFace" the face the dialog showed then,
// "chosen" what it holds at confirmation, and "taken" the expected result. Size, style and name
// come from "chosen". Colour and character set come from "before" unless the row gives a reason to
// replace them.
void FontDialogTest::confirmedFont_data()
{
    QTest::addColumn<FontDescription>("before");
    QTest::addColumn<QString>("openedFace");
    QTest::addColumn<FontDescription>("chosen");
    QTest::addColumn<bool>("scriptPicked");
    QTest::addColumn<bool>("colourPicked");
    QTest::addColumn<FontDescription>("taken");

    const FontDescription arial = font("Arial", -16, 1, Qt::red);
    // clang-format off
    QTest::newRow("size only") << arial << "Arial" << font("Arial", -21, 0) << false << false << font("Arial", -21, 1, Qt::red);
    QTest::newRow("style") << arial << "Arial" << styled(font("Arial", -16, 0), true, true, true, true) << false << false << styled(font("Arial", -16, 1, Qt::red), true, true, true, true);
    // A face other than the opened one brings its own character set, here 2 in place of 1. The
    // colour was not picked, so red stays although "chosen" says black.
    QTest::newRow("other face") << arial << "Arial" << font("Symbol", -16, 2) << false << false << font("Symbol", -16, 2, Qt::red);
    // "ARIAL" counts as the opened face, so character set 1 is kept, while the name is taken over
    // in the spelling of "chosen".
    QTest::newRow("face in other case") << arial << "Arial" << font("ARIAL", -16, 0) << false << false << font("ARIAL", -16, 1, Qt::red);
    // The comparison is with the face that was shown, not with the stored name: "Liberation Sans"
    // was on display for Arial, so confirming it is no change of face and character set 1 stays.
    QTest::newRow("face shown in place of a missing one") << arial << "Liberation Sans" << font("Liberation Sans", -16, 0) << false << false << font("Liberation Sans", -16, 1, Qt::red);
    // A picked script wins even though the face is the same: 161 replaces 1.
    QTest::newRow("script picked") << arial << "Arial" << font("Arial", -16, 161) << true << false << font("Arial", -16, 161, Qt::red);
    QTest::newRow("colour picked") << arial << "Arial" << font("Arial", -16, 0, Qt::blue) << false << true << font("Arial", -16, 1, Qt::blue);
    // Black is also what an untouched "chosen" holds, so the flag alone tells a deliberate black
    // from no choice at all.
    QTest::newRow("black picked over red") << arial << "Arial" << font("Arial", -16, 0, Qt::black) << false << true << font("Arial", -16, 1, Qt::black);
    // "chosen" sets no pitch; the 1 in the result comes from "before".
    QTest::newRow("pitch stays") << withPitch(arial, 1) << "Arial" << font("Arial", -16, 0) << false << false << withPitch(font("Arial", -16, 1, Qt::red), 1);
    // clang-format on
}

void FontDialogTest::confirmedFont()
{
    QFETCH(FontDescription, before);
    QFETCH(QString, openedFace);
    QFETCH(FontDescription, chosen);
    QFETCH(bool, scriptPicked);
    QFETCH(bool, colourPicked);
    QFETCH(FontDescription, taken);

    QCOMPARE(takeConfirmedFont(before, openedFace, chosen, scriptPicked, colourPicked), taken);
}

// The expected points are the height without its sign times 72/96: -16 gives 12, -20 gives 15, and
// -13 gives 9.75, rounded to 10. The script column follows from the character set: 1 is "Alle", 0
// "Lateinisch", 161 "Griechisch", 204 "Kyrillisch".
void FontDialogTest::presetFromTheFont_data()
{
    QTest::addColumn<FontDescription>("given");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("colour");

    // clang-format off
    QTest::newRow("start: Arial, shown by its stand-in") << font("Arial", -16, 1) << "Liberation Sans" << 12 << "Alle" << "Schwarz";
    QTest::newRow("regular face named Book") << font("DejaVu Sans", -20, 0, QColor(0x80, 0x00, 0x00)) << "DejaVu Sans" << 15 << "Lateinisch" << "Kastanienbraun";
    // The family is given in lower case but expected in the spelling of the installed font.
    QTest::newRow("bold italic struck out") << styled(font("dejavu serif", -13, 161, Qt::white), true, true, false, true) << "DejaVu Serif" << 10 << "Griechisch" << "Weiß";
    // QFont::italic() is true for an oblique style too, so the italic flag can be compared for a
    // family whose slanted face has another name.
    QTest::newRow("oblique face") << styled(font("DejaVu Sans", -16, 0), false, true, true, false) << "DejaVu Sans" << 12 << "Lateinisch" << "Schwarz";
    // A colour that the box does not list leaves its text empty instead of showing a neighbouring
    // colour.
    QTest::newRow("colour outside the box") << font("Liberation Mono", -16, 204, QColor(1, 2, 3)) << "Liberation Mono" << 12 << "Kyrillisch" << "";
    // clang-format on
}

void FontDialogTest::presetFromTheFont()
{
    QFETCH(FontDescription, given);
    QFETCH(QString, face);
    QFETCH(int, points);
    QFETCH(QString, script);
    QFETCH(QString, colour);

    FontDialog fonts;
    fonts.Font = given;
    QFont shown;
    QString shownScript, shownColour;
    // Both start as the opposite of the expected value, so the comparisons below fail if the
    // handler has not filled them in.
    bool underlined = !given.underline, struckOut = !given.strikeOut;
    DialogScript dialogs;
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        QComboBox *scripts = scriptBox(dialog);
        QComboBox *colours = colourBox(dialog);
        QCheckBox *underline = checkBox(dialog, QStringLiteral("&Unterstrichen"));
        QCheckBox *strikeOut = checkBox(dialog, QStringLiteral("&Durchgestrichen"));
        QPushButton *cancel = button(dialog, QDialogButtonBox::Cancel);
        // Inside the lambda a failed QVERIFY2 returns from the lambda alone, not from the test
        // function. The controls are therefore checked before the first one is used.
        QVERIFY2(scripts && colours, "no script box or no colour box");
        QVERIFY2(underline && strikeOut, "no box \"&Unterstrichen\" or \"&Durchgestrichen\"");
        QVERIFY2(cancel, "no button to cancel");
        shown = dialog->currentFont();
        shownScript = scripts->currentText();
        shownColour = colours->currentText();
        underlined = underline->isChecked();
        struckOut = strikeOut->isChecked();
        cancel->click();
    });
    fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QCOMPARE(shown.family(), face);
    QCOMPARE(shown.pointSize(), points);
    QCOMPARE(shown.bold(), given.bold);
    QCOMPARE(shown.italic(), given.italic);
    QCOMPARE(underlined, given.underline);
    QCOMPARE(struckOut, given.strikeOut);
    QCOMPARE(shownScript, script);
    QCOMPARE(shownColour, colour);
    // The dialog showed a size in points and perhaps a substitute face. After Cancel none of that
    // may find its way back into the font.
    QCOMPARE(fonts.Font, given);
}

void FontDialogTest::cancelKeepsTheFont()
{
    FontDialog fonts;
    const FontDescription start = fonts.Font;
    // Pins down the font a new FontDialog starts with; the other tests that set no font of their
    // own build on these values.
    QCOMPARE(start, font("Arial", -16, 1, Qt::black));

    DialogScript dialogs;
    dialogs.on<QFontDialog>([](QFontDialog *dialog) {
        QCheckBox *underline = checkBox(dialog, QStringLiteral("&Unterstrichen"));
        QComboBox *colours = colourBox(dialog);
        QListView *sizes = sizeList(dialog);
        QPushButton *cancel = button(dialog, QDialogButtonBox::Cancel);
        QVERIFY2(underline, "no box \"&Unterstrichen\"");
        QVERIFY2(colours && sizes, "no colour box or no size list");
        QVERIFY2(cancel, "no button to cancel");
        // Three settings are changed before Cancel, so that any of them leaking into the font
        // shows up in the final comparison.
        underline->click();
        pick(colours, QStringLiteral("Rot"));
        pick(sizes, QStringLiteral("20"));
        cancel->click();
    });
    const bool confirmed = fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(!confirmed);
    QCOMPARE(fonts.Font, start);
}

void FontDialogTest::underlineAndColourCarryToTheNextShowing()
{
    FontDialog fonts;
    QString colour, title;
    // Starts as true because the first showing is expected to report false; a handler that did not
    // run would be noticed.
    bool underlined = true;
    QStringList buttons;
    DialogScript dialogs;
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        QComboBox *colours = colourBox(dialog);
        QCheckBox *underline = checkBox(dialog, QStringLiteral("&Unterstrichen"));
        auto *buttonBox = dialog->findChild<QDialogButtonBox *>();
        QVERIFY2(colours, "no colour box");
        QVERIFY2(underline, "no box \"&Unterstrichen\"");
        QVERIFY2(buttonBox && buttonBox->button(QDialogButtonBox::Ok), "no button to confirm");
        title = dialog->windowTitle();
        colour = colours->currentText();
        underlined = underline->isChecked();
        for (QAbstractButton *shownButton : buttonBox->buttons())
            buttons << shownButton->text();
        underline->click();
        pick(colours, QStringLiteral("Marineblau"));
        buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    bool confirmed = fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(confirmed);
    QCOMPARE(title, QStringLiteral("Schriftart auswählen"));
    // Comparing the whole list checks the captions and their order, and also that there is no
    // further button.
    QCOMPARE(buttons, QStringList({"OK", "Abbrechen"}));
    QCOMPARE(colour, QStringLiteral("Schwarz"));
    QVERIFY(!underlined);

    QVERIFY(fonts.Font.underline);
    QCOMPARE(toQColor(fonts.Font.color), QColor(0x00, 0x00, 0x80));
    // What was not touched must survive the way through the dialog: -16 is shown as 12 points and
    // has to come back as -16, not as a neighbouring value.
    QCOMPARE(fonts.Font.height, -16);
    QCOMPARE(fonts.Font.charset, 1);
    QVERIFY(!fonts.Font.bold && !fonts.Font.italic && !fonts.Font.strikeOut);

    // The same FontDialog is shown again, so its Font is what carries the choice over. The
    // variables still hold "Schwarz" and false from the first showing, so stale values cannot
    // satisfy the checks that follow.
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        QComboBox *colours = colourBox(dialog);
        QCheckBox *underline = checkBox(dialog, QStringLiteral("&Unterstrichen"));
        QPushButton *cancel = button(dialog, QDialogButtonBox::Cancel);
        QVERIFY2(colours, "no colour box");
        QVERIFY2(underline, "no box \"&Unterstrichen\"");
        QVERIFY2(cancel, "no button to cancel");
        colour = colours->currentText();
        underlined = underline->isChecked();
        cancel->click();
    });
    confirmed = fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QCOMPARE(colour, QStringLiteral("Marineblau"));
    QVERIFY(underlined);
}

// An empty text means that the control is left alone; each row uses exactly one control. The
// dialog starts from height -16 and character set 1, so every other value expected here results
// from that one choice.
void FontDialogTest::characterSetOnConfirm_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("charset");
    QTest::addColumn<int>("height");

    // clang-format off
    QTest::newRow("size only") << "" << "" << "14" << 1 << -19;
    // 14 points times 96/72 is 18.67, rounded to -19 in the row above. Here the size is untouched
    // and the script alone turns 1 into 161.
    QTest::newRow("Greek script") << "" << "Griechisch" << "" << 161 << -16;
    QTest::newRow("Cyrillic script") << "" << "Kyrillisch" << "" << 204 << -16;
    // With a new face and no script picked, the character set 1 of the old face is dropped and 0
    // is expected.
    QTest::newRow("other face") << "DejaVu Serif" << "" << "" << 0 << -16;
    // clang-format on
}

void FontDialogTest::characterSetOnConfirm()
{
    QFETCH(QString, face);
    QFETCH(QString, script);
    QFETCH(QString, size);
    QFETCH(int, charset);
    QFETCH(int, height);

    FontDialog fonts;
    DialogScript dialogs;
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        QComboBox *scripts = scriptBox(dialog);
        QListView *faces = faceList(dialog);
        QListView *sizes = sizeList(dialog);
        QPushButton *ok = button(dialog, QDialogButtonBox::Ok);
        QVERIFY2(scripts && faces && sizes, "no script box, face list or size list");
        QVERIFY2(ok, "no button to confirm");
        if (!script.isEmpty())
            pick(scripts, script);
        if (!face.isEmpty())
            pick(faces, face);
        if (!size.isEmpty())
            pick(sizes, size);
        ok->click();
    });
    const bool confirmed = fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(confirmed);
    QCOMPARE(fonts.Font.charset, charset);
    QCOMPARE(fonts.Font.height, height);
    QCOMPARE(toQColor(fonts.Font.color), QColor(Qt::black));
    // The name is compared just for rows that picked a face; in the others the dialog may have
    // shown a substitute for Arial.
    if (!face.isEmpty())
        QCOMPARE(QString::fromStdString(fonts.Font.name), face);
}

// Qt's German captions give G to "&Größe" and "Durch&gestrichen", S to "&Schriftart" and
// "&Schriftsystem": Alt with such a letter would only move the focus between the two.
void FontDialogTest::eachAccessKeyReachesOneControl()
{
    FontDialog fonts;
    // A non-empty start value makes the isEmpty() check below fail if the handler never ran.
    QString shared = QStringLiteral("not looked at");
    bool struckOut = false;
    DialogScript dialogs;
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        shared = sharedAccessKeys(dialog);
        // The struck-out box has a letter of its own now, and Alt with it ticks the box.
        QCheckBox *box = checkBox(dialog, QStringLiteral("&Durchgestrichen"));
        QPushButton *ok = button(dialog, QDialogButtonBox::Ok);
        QVERIFY2(ok, "no button to confirm");
        // A missing box does not end the handler here: OK is still clicked, so the list of shared
        // letters gets reported first, and struckOut stays false to fail the test.
        if (box) {
            // Qt's key codes for the letters A to Z equal the codes of the capitals, so the D of
            // the caption can be cast to a key.
            QTest::keyClick(dialog, Qt::Key(accessKeyOf(box->text())), Qt::AltModifier);
            // An access key triggers an animated click, so the tick appears a little after the key
            // press and has to be waited for.
            QTRY_VERIFY_WITH_TIMEOUT(box->isChecked(), 2000);
            struckOut = box->isChecked();
        }
        ok->click();
    });
    fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY2(shared.isEmpty(), qPrintable(shared));
    QVERIFY(struckOut);
    QVERIFY(fonts.Font.strikeOut);
}

// "style" selects the list to type in: false for faces, true for styles. "face" and "bold" matter
// just for accepted names, where "message" is empty.
void FontDialogTest::typedName_data()
{
    QTest::addColumn<bool>("style");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("bold");

    // Typed where the list has the focus, then Enter. "message": what the dialog says, "" when
    // it takes the name. The dialog opens on Arial, shown as Liberation Sans.
    // clang-format off
    QTest::newRow("face that does not exist") << false << "Gibtsnicht Font" << "Die Schriftart \"Gibtsnicht Font\" gibt es nicht.\nWählen Sie eine Schriftart aus der Liste." << "" << false;
    // The beginning of an existing name is refused, not completed to "DejaVu Serif".
    QTest::newRow("face only begun") << false << "DejaVu Se" << "Die Schriftart \"DejaVu Se\" gibt es nicht.\nWählen Sie eine Schriftart aus der Liste." << "" << false;
    QTest::newRow("face in other case") << false << "dejavu serif" << "" << "DejaVu Serif" << false;
    QTest::newRow("style that does not exist") << true << "Gibtsnicht" << "Den Schriftstil \"Gibtsnicht\" gibt es für die Schriftart \"Liberation Sans\" nicht.\nWählen Sie einen Schriftstil aus der Liste." << "" << false;
    // Confirming a style also takes the face on display, so the name becomes "Liberation Sans"
    // although the dialog was opened with Arial.
    QTest::newRow("style in other case") << true << "bold" << "" << "Liberation Sans" << true;
    // clang-format on
}

void FontDialogTest::typedName()
{
    QFETCH(bool, style);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, face);
    QFETCH(bool, bold);

    FontDialog fonts;
    const FontDescription start = fonts.Font;
    bool openAfterEnter = false;
    QString fieldAfterEnter;
    DialogScript dialogs;
    dialogs.on<QFontDialog>([&](QFontDialog *dialog) {
        QListView *list = style ? styleList(dialog) : faceList(dialog);
        QPushButton *cancel = button(dialog, QDialogButtonBox::Cancel);
        QVERIFY2(list, "no face list or no style list");
        QVERIFY2(cancel, "no button to cancel");
        // A widget receives the application's focus only while its window is active. Typing before
        // both waits have succeeded could send the keys to no widget at all.
        makeActiveWindow(dialog);
        list->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_VERIFY(list->hasFocus());
        typeKeys(typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // keyClick delivers the key before it returns, so visibility at this point tells whether
        // Enter closed the dialog.
        openAfterEnter = dialog->isVisible();
        // The name fields stand over the lists, in the same order.
        if (QLineEdit *field = dialog->findChildren<QLineEdit *>().value(style ? 1 : 0))
            fieldAfterEnter = field->text();
        // An accepted name has already closed the dialog. After a refused one it is still open and
        // must be cancelled for Execute to return.
        if (openAfterEnter)
            cancel->click();
    });
    // The answer to the message box has to be scripted before Execute, and just for rows that
    // expect one.
    if (!message.isEmpty())
        dialogs.box(QStringLiteral("OK"));
    const bool confirmed = fonts.Execute(nullptr);
    QVERIFY(dialogs.done());
    if (message.isEmpty()) {
        QVERIFY(confirmed);
        QVERIFY(!openAfterEnter);
        QCOMPARE(QString::fromStdString(fonts.Font.name), face);
        QCOMPARE(fonts.Font.bold, bold);
    } else {
        // Equality with a list of one entry checks the wording and that the message came up once.
        QCOMPARE(dialogs.boxes, QStringList{message});
        QVERIFY(openAfterEnter);
        // The typed name stays, for the user to correct.
        QCOMPARE(fieldAfterEnter, typed);
        QVERIFY(!confirmed);
        QCOMPARE(fonts.Font, start);
    }
}

// Creates the QApplication that initTestCase passes on, then runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(FontDialogTest)
#include "tst_fontdialog.moc"
