// Long work: the busy cursor and the progress dialog come when their time has come, the program
// takes no input meanwhile, and what the work throws arrives where it was started.
#include "platform/app/LongWork.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QtTest>

#include <stdexcept>
#include <thread>

class LongWorkTest : public QObject {
    Q_OBJECT

private slots:
    void showsItselfInTime_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("activeAtStart");
        // "activeAtStart": whether the window is active when the work begins; a menu that has
        // just closed leaves no window active until the window manager gives it back.
        // clang-format off
        QTest::newRow("short work shows nothing")     << QStringLiteral("Datei wird geladen …") << 100  << false << false << true;
        QTest::newRow("past half a second: cursor")   << QStringLiteral("Datei wird geladen …") << 700  << true  << false << true;
        QTest::newRow("past a second: dialog")        << QStringLiteral("Datei wird gespeichert …") << 1300 << true << true << true;
        QTest::newRow("without caption: cursor only") << QString()                             << 1300 << true  << false << true;
        QTest::newRow("dialog, begun with no window active") << QStringLiteral("Datei wird gespeichert …") << 1300 << true << true << false;
        // clang-format on
    }
    void showsItselfInTime()
    {
        QFETCH(QString, caption);
        QFETCH(int, milliseconds);
        QFETCH(bool, cursor);
        QFETCH(bool, dialog);
        QFETCH(bool, activeAtStart);

        QLineEdit window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setFocus();
        if (!activeAtStart)
            makeActiveWindow(nullptr);
        bool sawCursor = false;
        QString sawDialog;
        {
            LongWork work(&window, caption);
            // Typed while the work runs: must not arrive, now or later.
            QTimer::singleShot(50, [&] { QTest::keyClicks(&window, QStringLiteral("abc")); });
            const int answer = work.aside(
                [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                    return 42;
                },
                [] { return 50; });
            QCOMPARE(answer, 42);
            sawCursor = QApplication::overrideCursor() &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            for (QProgressDialog *shown : window.findChildren<QProgressDialog *>())
                if (shown->isVisible())
                    sawDialog = shown->labelText();
        }
        QCOMPARE(sawCursor, cursor);
        QCOMPARE(sawDialog, dialog ? caption : QString());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // The keyboard focus is back where the work began, also after the dialog.
        QTRY_COMPARE(QApplication::focusWidget(), &window);
        QCOMPARE(window.text(), QString());
        QTest::keyClicks(&window, QStringLiteral("x"));
        QCOMPARE(window.text(), QStringLiteral("x"));
    }

    // An activation queued before the work began, and taken while it runs, is that of a window
    // gone meanwhile (a menu that closed as the command began, on a platform that activates
    // menus): the keyboard focus comes back where the work began.
    void focusComesBackFromAWindowGoneMeanwhile()
    {
        QLineEdit window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setFocus();
        QWidget menu;
        menu.show();
        menu.hide();
        const auto activateMenu = [&menu] { makeActiveWindow(&menu); };
        QMetaObject::invokeMethod(qApp, activateMenu, Qt::QueuedConnection);
        {
            LongWork work(&window, QString());
            work.aside([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
                       [] { return 50; });
        }
        QCOMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), &window);
    }

    // The dialog stays until the work is done, also where input reaches the program meanwhile:
    // it has nothing to cancel.
    void dialogStaysUntilTheEnd_data()
    {
        QTest::addColumn<bool>("letThrough");
        QTest::addColumn<bool>("escape");
        QTest::newRow("input dropped, Escape") << false << true;
        QTest::newRow("input dropped, closed") << false << false;
        QTest::newRow("input let through, Escape") << true << true;
        QTest::newRow("input let through, closed") << true << false;
    }
    void dialogStaysUntilTheEnd()
    {
        QFETCH(bool, letThrough);
        QFETCH(bool, escape);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LongWork work(&window, QStringLiteral("Text wird gedruckt …"),
                      letThrough ? LongWork::Input::LetThrough : LongWork::Input::Dropped);
        work.beforeBlockingStep(2.0, 10);
        auto *dialog = window.findChild<QProgressDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        if (escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close(); // where the desktop's close button leads
        QCoreApplication::processEvents();
        work.advance(50);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->value(), 50);
    }

    void failureArrivesWhereTheWorkStarted()
    {
        QWidget window;
        LongWork work(&window, QStringLiteral("Datei wird geladen …"));
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            work.aside([]() -> int { throw std::runtime_error("kaputt"); }, [] { return 0; }));
    }
};

QTEST_MAIN(LongWorkTest)
#include "tst_longwork.moc"
