/*
 * Drives the find and the replace dialog as a user would, with typed keys, clicks and three ways
 * of closing, and compares the widgets with public fields such as FindText, Down and Position. One
 * set of tests serves both classes: a bool column picks the class, and makeDialog hands it back as
 * a FindDialog. Execute comes first, since the helpers look for widgets in the dialog's window,
 * and it returns with the window still open. A search button or closing then carries the entries
 * into the fields, from which a later Execute shows them again.
 */
#include "platform/dialogs/FindReplaceDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>
#include <memory>

namespace {

// The result is held as the base class, so both dialogs share one code path. The cast back to
// ReplaceDialog, needed for ReplaceText, is valid only when replacing was true.
std::unique_ptr<FindDialog> makeDialog(bool replacing)
{
    if (replacing)
        return std::make_unique<ReplaceDialog>();
    return std::make_unique<FindDialog>();
}

// Searches the whole widget tree of the window, so group boxes in between do not matter. findChild
// gives null when name or type does not fit, and the tests use the pointer directly, so object
// names and widget types must stay in step with the dialogs.
template <typename Control> Control *control(FindDialog &search, const char *name)
{
    return search.window()->findChild<Control *>(QLatin1String(name));
}

// Sorted, so that a comparison does not depend on the order in which the widgets were created.
// Duplicates stay in the list, and a caption too many therefore fails just like a missing one.
QStringList texts(const QDialog *window)
{
    QStringList shown{window->windowTitle()};
    for (const QLabel *label : window->findChildren<QLabel *>())
        shown << label->text();
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        shown << button->text();
    for (const QGroupBox *group : window->findChildren<QGroupBox *>())
        shown << group->title();
    shown.sort();
    return shown;
}

enum class Closing { CancelButton, Escape, CloseBox };

void closeWindow(FindDialog &search, Closing how)
{
    switch (how) {
    case Closing::CancelButton:
        control<QPushButton>(search, "cancelButton")->click();
        break;
    // A line edit passes Escape on to its parent, so the key reaches the dialog from the field in
    // which the user would be typing.
    case Closing::Escape:
        QTest::keyClick(control<QLineEdit>(search, "findEdit"), Qt::Key_Escape);
        break;
    case Closing::CloseBox:
        search.window()->close();
        break;
    }
}

} // namespace

// Lets a Closing value travel through a data column. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Closing)

class FindReplaceDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void germanCaptions_data();
    void germanCaptions();
    void keepsEntriesAndPlaceAfterClosing_data();
    void keepsEntriesAndPlaceAfterClosing();
    void searchButtonsStoreTheOptions_data();
    void searchButtonsStoreTheOptions();
    void textsAreLimited_data();
    void textsAreLimited();
    void executeWhileOpenOnlyRaises_data();
    void executeWhileOpenOnlyRaises();
    void firstShowingIsPlacedByTheRule_data();
    void firstShowingIsPlacedByTheRule();

private:
    // Not a slot, so Qt Test does not run it as a test; _data functions call it for the two rows.
    void bothDialogs();
};

void FindReplaceDialogsTest::bothDialogs()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("find") << false;
    QTest::newRow("replace") << true;
}

void FindReplaceDialogsTest::germanCaptions_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QStringList>("captions");

    // The ampersands mark the access keys and are compared too, so a moved one fails the test. The
    // replace list has no captions for a direction, which the find dialog alone offers.
    QStringList find{"Suchen",   "Suchen &nach:", "Nur &ganzes Wort", "Groß-/&Kleinschreibung",
                     "Richtung", "Nach &oben",    "Nach &unten",      "&Weitersuchen",
                     "Abbrechen"};
    QStringList replace{"Ersetzen",         "Suchen &nach:",          "Ersetzen d&urch:",
                        "Nur &ganzes Wort", "Groß-/&Kleinschreibung", "&Weitersuchen",
                        "&Ersetzen",        "&Alle ersetzen",         "Abbrechen"};
    find.sort();
    replace.sort();
    // clang-format off
    QTest::newRow("find") << false << find;
    QTest::newRow("replace") << true << replace;
    // clang-format on
}

void FindReplaceDialogsTest::germanCaptions()
{
    QFETCH(bool, replacing);
    QFETCH(QStringList, captions);

    auto search = makeDialog(replacing);
    search->Execute(nullptr);
    QCOMPARE(texts(search->window()), captions);
    QVERIFY(control<QPushButton>(*search, "findNextButton")->isDefault());
}

void FindReplaceDialogsTest::keepsEntriesAndPlaceAfterClosing_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<Closing>("closing");

    // clang-format off
    QTest::newRow("find, Abbrechen") << false << Closing::CancelButton;
    QTest::newRow("find, Esc") << false << Closing::Escape;
    QTest::newRow("find, close box") << false << Closing::CloseBox;
    QTest::newRow("replace, Abbrechen") << true << Closing::CancelButton;
    QTest::newRow("replace, Esc") << true << Closing::Escape;
    QTest::newRow("replace, close box") << true << Closing::CloseBox;
    // clang-format on
}

void FindReplaceDialogsTest::keepsEntriesAndPlaceAfterClosing()
{
    QFETCH(bool, replacing);
    QFETCH(Closing, closing);

    auto search = makeDialog(replacing);
    QCOMPARE(search->FindText, QString());
    QVERIFY(search->Down && !search->WholeWord && !search->MatchCase);
    QVERIFY(!search->Position);

    search->Execute(nullptr);
    QTest::keyClicks(control<QLineEdit>(*search, "findEdit"), QStringLiteral("Tag"));
    if (replacing)
        QTest::keyClicks(control<QLineEdit>(*search, "replaceEdit"), QStringLiteral("Tor"));
    else
        control<QRadioButton>(*search, "upButton")->click();
    control<QCheckBox>(*search, "wholeWordBox")->click();
    control<QCheckBox>(*search, "matchCaseBox")->click();
    search->window()->move(123, 77);
    closeWindow(*search, closing);

    QVERIFY(!search->isOpen());
    QCOMPARE(search->FindText, QStringLiteral("Tag"));
    // In the find dialog the click on upButton cleared Down. The replace dialog gets no such click
    // and keeps the initial true, so the expected value equals replacing in both cases.
    QCOMPARE(search->Down, replacing);
    QVERIFY(search->WholeWord);
    QVERIFY(search->MatchCase);
    QCOMPARE(search->Position, std::optional<QPoint>(QPoint(123, 77)));
    if (replacing)
        QCOMPARE(static_cast<ReplaceDialog &>(*search).ReplaceText, QStringLiteral("Tor"));

    search->Execute(nullptr);
    QVERIFY(search->isOpen());
    QCOMPARE(search->window()->pos(), QPoint(123, 77));
    QCOMPARE(control<QLineEdit>(*search, "findEdit")->text(), QStringLiteral("Tag"));
    QVERIFY(control<QCheckBox>(*search, "wholeWordBox")->isChecked());
    QVERIFY(control<QCheckBox>(*search, "matchCaseBox")->isChecked());
    if (replacing)
        QCOMPARE(control<QLineEdit>(*search, "replaceEdit")->text(), QStringLiteral("Tor"));
    else
        QVERIFY(control<QRadioButton>(*search, "upButton")->isChecked());
}

void FindReplaceDialogsTest::searchButtonsStoreTheOptions_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("button");

    // clang-format off
    QTest::newRow("Weitersuchen") << false << "findNextButton";
    QTest::newRow("Ersetzen") << true << "replaceButton";
    QTest::newRow("Alle ersetzen") << true << "replaceAllButton";
    // clang-format on
}

void FindReplaceDialogsTest::searchButtonsStoreTheOptions()
{
    QFETCH(bool, replacing);
    QFETCH(QString, button);

    auto search = makeDialog(replacing);
    search->Execute(nullptr);
    QPushButton *pushButton = control<QPushButton>(*search, qPrintable(button));
    // Nothing can be searched for while the find field is empty, so the button starts disabled and
    // the typing below has to enable it.
    QVERIFY(!pushButton->isEnabled());
    QTest::keyClicks(control<QLineEdit>(*search, "findEdit"), QStringLiteral("Wort"));
    control<QCheckBox>(*search, "matchCaseBox")->click();
    QVERIFY(pushButton->isEnabled());
    pushButton->click();

    // A search button stores text and options but leaves the dialog open. Position stays empty
    // because it is written on closing, not on searching.
    QVERIFY(search->isOpen());
    QVERIFY(search->MatchCase);
    QVERIFY(!search->WholeWord);
    QCOMPARE(search->FindText, QStringLiteral("Wort"));
    QVERIFY(!search->Position);
}

void FindReplaceDialogsTest::textsAreLimited_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QString>("edit");

    // clang-format off
    QTest::newRow("find text") << false << "findEdit";
    QTest::newRow("replace: find text") << true << "findEdit";
    QTest::newRow("replacement") << true << "replaceEdit";
    // clang-format on
}

void FindReplaceDialogsTest::textsAreLimited()
{
    QFETCH(bool, replacing);
    QFETCH(QString, edit);

    auto search = makeDialog(replacing);
    search->Execute(nullptr);
    // Of the 300 typed characters the field takes the first 255 and drops the other 45; the text
    // stored on closing must be just as long.
    QTest::keyClicks(control<QLineEdit>(*search, qPrintable(edit)), QString(300, QLatin1Char('x')));
    QCOMPARE(control<QLineEdit>(*search, qPrintable(edit))->text().size(), 255);
    control<QPushButton>(*search, "cancelButton")->click();

    const QString kept = edit == QLatin1String("findEdit")
                             ? search->FindText
                             : static_cast<ReplaceDialog &>(*search).ReplaceText;
    QCOMPARE(kept, QString(255, QLatin1Char('x')));
}

void FindReplaceDialogsTest::executeWhileOpenOnlyRaises_data()
{
    bothDialogs();
}

void FindReplaceDialogsTest::executeWhileOpenOnlyRaises()
{
    QFETCH(bool, replacing);

    auto search = makeDialog(replacing);
    // Differs from the text entered below, so the checks at the end can tell whether the second
    // Execute refilled the widgets from the fields or stored the widgets too early.
    search->FindText = QStringLiteral("alt");
    search->Execute(nullptr);
    QDialog *window = search->window();
    control<QLineEdit>(*search, "findEdit")->setText(QStringLiteral("neu getippt"));
    control<QCheckBox>(*search, "wholeWordBox")->click();
    window->move(200, 100);

    search->Execute(nullptr);
    QCOMPARE(search->window(), window);
    QVERIFY(search->isOpen());
    QCOMPARE(window->pos(), QPoint(200, 100));
    QCOMPARE(control<QLineEdit>(*search, "findEdit")->text(), QStringLiteral("neu getippt"));
    QVERIFY(control<QCheckBox>(*search, "wholeWordBox")->isChecked());
    // Typing and ticking do not reach the fields by themselves; that takes a search button or
    // closing, so the old values are still there.
    QCOMPARE(search->FindText, QStringLiteral("alt"));
    QVERIFY(!search->WholeWord);
}

void FindReplaceDialogsTest::firstShowingIsPlacedByTheRule_data()
{
    bothDialogs();
}

void FindReplaceDialogsTest::firstShowingIsPlacedByTheRule()
{
    QFETCH(bool, replacing);

    auto search = makeDialog(replacing);
    search->Execute(nullptr);
    const QRect frame = search->window()->frameGeometry();
    // Centred across the offscreen platform's one screen of 800x800, the top at a third of the
    // height left over.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
    // Measured on the frame, title bar included, with integer division: a frame of 300x200 stands
    // at x = (800 - 300) / 2 = 250 and y = (800 - 200) / 3 = 200.
    QCOMPARE(frame.topLeft(), QPoint((800 - frame.width()) / 2, (800 - frame.height()) / 3));
}

QTEST_MAIN(FindReplaceDialogsTest)
#include "tst_findreplacedialogs.moc"
