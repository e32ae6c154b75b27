// The access keys of a window's buttons: Alt with the letter from anywhere, in either case, and
// never the menu bar's; the letter alone on a focused button; Enter on a focused button.
#include "platform/app/AccessKeys.h"
#include "support/ActiveWindow.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window like the program's: a text field, two buttons and a menu "Suchen" whose letter is
// also the second button's.
struct ButtonWindow {
    // The widgets below are made without a parent; the layout and setCentralWidget hand them to
    // this window, which deletes them when the fixture goes.
    QMainWindow window;
    QLineEdit *edit = new QLineEdit;
    QPushButton *info = new QPushButton(QStringLiteral("&Info"));
    QPushButton *close = new QPushButton(QStringLiteral("&Schließen"));
    QMenu *search = nullptr;
    // The captions clicked so far, in order and without their ampersands, so that a second click
    // from one key would show as a second entry.
    QStringList clicked;

    ButtonWindow()
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(edit);
        layout->addWidget(info);
        layout->addWidget(close);
        window.setCentralWidget(content);
        search = window.menuBar()->addMenu(QStringLiteral("&Suchen"));
        search->addAction(QStringLiteral("&Ersetzen"));
        // "&Schließen" is recorded as "Schließen", which is the form that the "clicked" column of
        // keys_data uses.
        for (QPushButton *button : {info, close})
            QObject::connect(button, &QPushButton::clicked,
                             [this, button] { clicked << button->text().remove(u'&'); });
        new AccessKeys(&window, {info, close}, AccessKeys::LettersAlone::OnFocusedButton);
        window.show();
        // Keyboard focus needs an active window; the tests still wait for the activation before
        // they send a key.
        makeActiveWindow(&window);
    }
};

} // namespace

class AccessKeysTest : public QObject {
    Q_OBJECT
private slots:
    // Each row sends one key to one widget and names the buttons that must have been clicked and
    // the text that must stand in the field. Modifiers travel as int, so that combinations such as
    // Alt with Shift fit one column; keys() turns them back into Qt's flags.
    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("clicked");
        QTest::addColumn<QString>("typed");
        const int alt = Qt::AltModifier;
        const int shift = Qt::ShiftModifier;
        const int keypad = Qt::KeypadModifier;
        // clang-format off
        QTest::newRow("Alt+I in the text field") << "edit" << int(Qt::Key_I) << alt << QStringList{"Info"} << "";
        QTest::newRow("Alt+Shift+I in the text field") << "edit" << int(Qt::Key_I) << (alt | shift) << QStringList{"Info"} << "";
        QTest::newRow("Alt+S is the button's, not the menu's") << "edit" << int(Qt::Key_S) << alt << QStringList{"Schließen"} << "";
        QTest::newRow("Alt+Shift+S on a button") << "info" << int(Qt::Key_S) << (alt | shift) << QStringList{"Schließen"} << "";
        QTest::newRow("letter alone in the text field is text") << "edit" << int(Qt::Key_I) << 0 << QStringList{} << "i";
        QTest::newRow("letter alone on a button") << "close" << int(Qt::Key_I) << 0 << QStringList{"Info"} << "";
        QTest::newRow("Shift+letter on a button") << "info" << int(Qt::Key_S) << shift << QStringList{"Schließen"} << "";
        QTest::newRow("other letter on a button") << "info" << int(Qt::Key_X) << 0 << QStringList{} << "";
        QTest::newRow("Enter on a focused button") << "info" << int(Qt::Key_Return) << 0 << QStringList{"Info"} << "";
        QTest::newRow("keypad Enter on a focused button") << "close" << int(Qt::Key_Enter) << keypad << QStringList{"Schließen"} << "";
        QTest::newRow("Space on a focused button") << "close" << int(Qt::Key_Space) << 0 << QStringList{"Schließen"} << "";
        QTest::newRow("Enter in the text field clicks nothing") << "edit" << int(Qt::Key_Return) << 0 << QStringList{} << "";
        // clang-format on
    }
    // Builds a fresh window for each row, so that no click or typed text carries over to the next.
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, clicked);
        QFETCH(QString, typed);
        ButtonWindow fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        // A name other than "edit" and "info" means the close button. The casts give the three
        // branches one common type.
        QWidget *target = focus == "edit"   ? static_cast<QWidget *>(fixture.edit)
                          : focus == "info" ? static_cast<QWidget *>(fixture.info)
                                            : static_cast<QWidget *>(fixture.close);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fixture.clicked, clicked);
        QCOMPARE(fixture.edit->text(), typed);
        // With Alt+S the menu "Suchen" could have opened as well; an open popup here would mean
        // that the menu bar had taken the letter.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        // Clicking by key makes neither button the window's default.
        QVERIFY(!fixture.info->isDefault() && !fixture.close->isDefault());
    }

    // The reverse of the Alt+S rows in keys_data: with the menu already open, the same keys sent
    // to it must not reach the button "Schließen".
    void menuKeepsItsLetterWhileOpen()
    {
        ButtonWindow fixture;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window));
        fixture.search->popup(fixture.window.mapToGlobal(QPoint(0, 0)));
        // The popup is waited for, since Alt+S sent before the menu is up would test the closed
        // menu again.
        QTRY_COMPARE(QApplication::activePopupWidget(), fixture.search);
        QTest::keyClick(fixture.search, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(fixture.clicked, QStringList{});
        fixture.search->close();
    }
};

QTEST_MAIN(AccessKeysTest)
#include "tst_accesskeys.moc"
