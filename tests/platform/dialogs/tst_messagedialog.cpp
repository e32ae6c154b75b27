/*
 * Runs the message dialog for real and checks its button row, its answers to keys and to closing,
 * its text wrapping and its place on the screen. Layout tests show the dialog and measure its
 * widgets directly. Tests that need an answer or a properly active window first queue a step in a
 * DialogScript and then call execute(), which returns the answer. The step, wrapped by whenActive,
 * acts on the dialog while execute() is still waiting, so it has to be registered before that
 * call.
 */
#include "platform/dialogs/MessageDialog.h"

#include "support/DialogScript.h"
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using Buttons = QList<MessageButton>;
// Declaring the element type is enough for Buttons too: Qt derives the meta type of a QList from
// that of its elements.
Q_DECLARE_METATYPE(MessageButton)

namespace {

const MessageButton Yes = MessageButton::Yes;
const MessageButton No = MessageButton::No;
const MessageButton Ok = MessageButton::Ok;
const MessageButton Cancel = MessageButton::Cancel;

// A step for the dialog: once it is the active window, as it is on the desktop (access keys
// need that), the action, and a moment for the dialog to close: access keys press their button
// the way a click looks, a moment later.
template <typename Action> auto whenActive(Action action)
{
    // The action is copied into the step, which runs after whenActive has returned. A QVERIFY that
    // fails in here leaves just this lambda, not the test function that queued it.
    return [action](MessageDialog *dialog) {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        action(*dialog);
        // qWaitFor processes events while it polls, so a press that takes effect a moment later
        // still gets through. The dialog is read after it closes, so it must outlive its closing;
        // the tests here keep theirs as locals.
        QVERIFY2(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }),
                 "the dialog stayed open");
    };
}

// Keys go where the desktop would send them: to the widget that has the focus.
QWidget *keyTarget(QDialog &dialog)
{
    // With no focus widget the key goes to the dialog itself, so the result is never null.
    return dialog.focusWidget() ? dialog.focusWidget() : &dialog;
}

} // namespace

class MessageDialogTest : public QObject {
    Q_OBJECT
private slots:
    void buttonRow_data();
    void buttonRow();
    void answers_data();
    void answers();
    void accessKeys_data();
    void accessKeys();
    void wrapsAtHalfTheScreen();
    void carriageReturnBreaksTheLine();
    void showsTitleAndIconCentredOnThePrimaryScreen();
};

void MessageDialogTest::buttonRow_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QStringList>("captions");

    // clang-format off
    QTest::newRow("prompt") << Buttons{Yes, No, Cancel} << QStringList{"&Ja", "&Nein", "Abbrechen"};
    QTest::newRow("info box") << Buttons{Ok} << QStringList{"OK"};
    // The dialog sets the order, not the caller: Cancel, Ok, No, Yes must still come out as Yes,
    // No, OK, Cancel.
    QTest::newRow("all, given backwards") << Buttons{Cancel, Ok, No, Yes} << QStringList{"&Ja", "&Nein", "OK", "Abbrechen"};
    QTest::newRow("ok cancel") << Buttons{Cancel, Ok} << QStringList{"OK", "Abbrechen"};
    QTest::newRow("yes no") << Buttons{No, Yes} << QStringList{"&Ja", "&Nein"};
    // An empty list must still give one button, OK, so that the dialog can be answered.
    QTest::newRow("none") << Buttons{} << QStringList{"OK"};
    // clang-format on
}

void MessageDialogTest::buttonRow()
{
    QFETCH(Buttons, buttons);
    QFETCH(QStringList, captions);
    MessageDialog dialog(QStringLiteral("Möchten Sie die Datei speichern?"), buttons);
    dialog.show();

    const QList<QPushButton *> row = dialog.buttonsInOrder();
    QStringList shown;
    for (QPushButton *button : row)
        shown << button->text();
    // A mismatch ends the test here. As each data row expects at least one caption, row[0],
    // row.first() and row.last() exist further down.
    QCOMPARE(shown, captions);

    int widest = 0;
    for (QPushButton *button : row)
        widest = std::max(widest, button->sizeHint().width());
    for (int i = 0; i < row.size(); ++i) {
        QCOMPARE(row[i]->width(), widest);
        QCOMPARE(row[i]->y(), row[0]->y());
        // Neighbours may touch but not overlap: after a button at x 10 that is 80 wide, the next
        // must lie beyond 89, so at 90 or more.
        if (i > 0)
            QVERIFY(row[i]->x() > row[i - 1]->x() + row[i - 1]->width() - 1);
    }
    // Centred: as much room left of the first button as right of the last.
    const int leftRoom = row.first()->x();
    const int rightRoom = dialog.width() - (row.last()->x() + row.last()->width());
    // One pixel of difference is allowed for an odd remainder: a row 200 wide in a dialog 301 wide
    // leaves 50 and 51.
    QVERIFY2(std::abs(leftRoom - rightRoom) <= 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(leftRoom).arg(rightRoom)));
    QVERIFY(row.first()->y() > dialog.textLabel()->geometry().bottom());
}

void MessageDialogTest::answers_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<MessageButton>("enter");
    QTest::addColumn<MessageButton>("escape");

    // clang-format off
    QTest::newRow("prompt") << Buttons{Yes, No, Cancel} << Yes << Cancel;
    QTest::newRow("info box") << Buttons{Ok} << Ok << Ok;
    // OK wins Enter over Yes wherever both are offered, here and in "yes ok"; Yes gets it only
    // without OK.
    QTest::newRow("all") << Buttons{Yes, No, Ok, Cancel} << Ok << Cancel;
    QTest::newRow("yes no") << Buttons{Yes, No} << Yes << No;
    QTest::newRow("ok cancel") << Buttons{Ok, Cancel} << Ok << Cancel;
    // With neither Cancel nor No on offer, Escape falls to OK, although Yes is there as well.
    QTest::newRow("yes ok") << Buttons{Yes, Ok} << Ok << Ok;
    QTest::newRow("no only") << Buttons{No} << No << No;
    // clang-format on
}

void MessageDialogTest::answers()
{
    QFETCH(Buttons, buttons);
    QFETCH(MessageButton, enter);
    QFETCH(MessageButton, escape);
    DialogScript dialogs;

    // Each way of closing gets a dialog of its own, so no answer can be left over from the one
    // before.
    MessageDialog byEnter(QStringLiteral("Text"), buttons);
    dialogs.on<MessageDialog>(
        whenActive([](QDialog &dialog) { QTest::keyClick(keyTarget(dialog), Qt::Key_Return); }));
    QCOMPARE(byEnter.execute(), enter);
    QVERIFY(dialogs.done());

    MessageDialog byEscape(QStringLiteral("Text"), buttons);
    dialogs.on<MessageDialog>(
        whenActive([](QDialog &dialog) { QTest::keyClick(keyTarget(dialog), Qt::Key_Escape); }));
    QCOMPARE(byEscape.execute(), escape);
    QVERIFY(dialogs.done());

    MessageDialog byCloseBox(QStringLiteral("Text"), buttons);
    dialogs.on<MessageDialog>(whenActive([](QDialog &dialog) { dialog.close(); }));
    // Closing the window answers Cancel even where no such button is offered: for "info box"
    // Escape gives Ok, but the close box gives Cancel.
    QCOMPARE(byCloseBox.execute(), Cancel);
    QVERIFY(dialogs.done());
}

void MessageDialogTest::accessKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<MessageButton>("answer");

    // clang-format off
    QTest::newRow("Alt+J") << int(Qt::Key_J) << int(Qt::AltModifier) << Yes;
    QTest::newRow("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << No;
    // The letters must work without Alt too. They come from the captions "&Ja" and "&Nein" that
    // buttonRow checks.
    QTest::newRow("J") << int(Qt::Key_J) << int(Qt::NoModifier) << Yes;
    QTest::newRow("N") << int(Qt::Key_N) << int(Qt::NoModifier) << No;
    // clang-format on
}

void MessageDialogTest::accessKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(MessageButton, answer);

    MessageDialog dialog(QStringLiteral("Möchten Sie die Datei speichern?"), {Yes, No, Cancel});
    DialogScript dialogs;
    // Capturing by reference works because the step runs inside execute(), while key and modifiers
    // are still in scope.
    dialogs.on<MessageDialog>(whenActive([&](QDialog &shown) {
        QTest::keyClick(keyTarget(shown), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }));
    QCOMPARE(dialog.execute(), answer);
    QVERIFY(dialogs.done());
}

void MessageDialogTest::wrapsAtHalfTheScreen()
{
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    // The 200 words and 199 spaces make 1489 characters, enough to need several lines at half the
    // width of an ordinary screen.
    MessageDialog dialog(words.join(QLatin1Char(' ')), {Ok});
    dialog.show();
    const QLabel *label = dialog.textLabel();
    const QFontMetrics metrics(label->font());

    QVERIFY(label->width() <= half);
    // Only as much narrower than half the screen as the next word would need.
    QVERIFY(label->width() > half - metrics.horizontalAdvance(QStringLiteral(" Wort199")));
    QVERIFY(label->height() >= 3 * metrics.lineSpacing());

    MessageDialog shortText(QStringLiteral("Kurz"), {Ok});
    shortText.show();
    // Half the screen is a limit, not a fixed width: a short text keeps its label within 4 pixels
    // of its own width. The metrics come from the first dialog's label, so both labels must use
    // the same font.
    QVERIFY(shortText.textLabel()->width() < metrics.horizontalAdvance(QStringLiteral("Kurz")) + 4);
}

void MessageDialogTest::carriageReturnBreaksTheLine()
{
    MessageDialog dialog(QStringLiteral("Erste Zeile\rZweite\r\rVierte"), {Ok});
    dialog.show();
    const QLabel *label = dialog.textLabel();
    const QFontMetrics metrics(label->font());

    // Each carriage return must become one line feed, so the doubled one leaves an empty third
    // line.
    QCOMPARE(label->text().split(QLatin1Char('\n')),
             QStringList({"Erste Zeile", "Zweite", "", "Vierte"}));
    QVERIFY(label->height() >= 4 * metrics.height());
    QVERIFY(label->height() < 5 * metrics.height());
    // Narrower than the first two lines set side by side, which shows that the break is really
    // drawn.
    QVERIFY(label->width() < metrics.horizontalAdvance(QStringLiteral("Erste Zeile Zweite")));
}

void MessageDialogTest::showsTitleAndIconCentredOnThePrimaryScreen()
{
    MessageDialog dialog(QStringLiteral("Text"), {Ok});
    QRect frame;
    QString title;
    QPoint labelPosition;
    QPoint iconPosition;
    DialogScript dialogs;
    dialogs.on<MessageDialog>(whenActive([&](QDialog &) {
        // Position and title are read while the dialog is still on the screen, since the window
        // frame counts in frameGeometry(). The checks on them follow after execute() has returned.
        frame = dialog.frameGeometry();
        title = dialog.windowTitle();
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        for (const QLabel *label : labels)
            if (label != dialog.textLabel()) {
                QVERIFY(!label->pixmap().isNull());
                iconPosition = label->pos();
            }
        labelPosition = dialog.textLabel()->pos();
        dialog.accept();
    }));
    dialog.execute();
    QVERIFY(dialogs.done());
    QCOMPARE(title, QStringLiteral("Informationen"));
    QVERIFY(iconPosition.x() < labelPosition.x());
    QCOMPARE(iconPosition.y(), labelPosition.y());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The whole screen counts, not just the area left free by a taskbar, and the half is rounded
    // down: a frame 301 wide on a screen 1920 wide starts 1619 / 2 = 809 from the left.
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
}

QTEST_MAIN(MessageDialogTest)
#include "tst_messagedialog.moc"
