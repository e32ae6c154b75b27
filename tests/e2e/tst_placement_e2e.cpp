// Where the program's windows come up on a desktop with a window manager, by their outer size
// with the frame the window manager drew: the main window and the message dialogs centred on
// the screen, the standard dialogs centred across with their top at one third of the height
// left over.
#include "support/DesktopSession.h"

#include <QtTest>

class PlacementE2eTest : public QObject {
    Q_OBJECT
private slots:
    void framedPlace_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("opening");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("verticalShare");
        // clang-format off
        QTest::newRow("main window") << QStringList{} << QStringList{} << "^Quillora \\(V0\\.9\\)$" << 2;
        QTest::newRow("information box") << QStringList{} << QStringList{"alt+i"} << "^Informationen$" << 2;
        QTest::newRow("unsaved-changes prompt") << QStringList{"x"} << QStringList{"alt+s"} << "^Informationen$" << 2;
        QTest::newRow("font dialog") << QStringList{} << QStringList{"alt+f", "Return"} << "^Schriftart auswählen$" << 3;
        QTest::newRow("open dialog") << QStringList{} << QStringList{"alt+d", "Down", "Return"} << "^Öffnen$" << 3;
        QTest::newRow("save dialog") << QStringList{} << QStringList{"alt+d", "u"} << "^Speichern unter$" << 3;
        // clang-format on
    }
    void framedPlace()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, opening);
        QFETCH(QString, window);
        QFETCH(int, verticalShare);

        DesktopSession desktop;
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(desktop.startProgram(), "the program's window did not appear");
        for (const QString &text : typed)
            desktop.type(text);
        desktop.keys(opening);
        const QString id = desktop.waitForWindow(window);
        QVERIFY2(!id.isEmpty(), qPrintable(window + QStringLiteral(" did not appear")));

        // The window manager frames the window after it is shown; the program then places it
        // once more.
        const QRect screen(QPoint(0, 0), DesktopSession::kScreen);
        QRect frame;
        QPoint expected;
        QElapsedTimer waited;
        waited.start();
        do {
            frame = desktop.frameRect(id);
            expected = QPoint((screen.width() - frame.width()) / 2,
                              (screen.height() - frame.height()) / verticalShare);
            if ((frame.topLeft() - expected).manhattanLength() <= 1 &&
                frame != desktop.clientRect(id))
                break;
            QThread::msleep(100);
        } while (waited.elapsed() < 5000);
        if ((frame.topLeft() - expected).manhattanLength() > 1)
            desktop.keepScreenshot("placement");
        QVERIFY2(frame != desktop.clientRect(id), "the window manager drew no frame");
        QVERIFY2((frame.topLeft() - expected).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("frame %1x%2 at %3,%4, expected at %5,%6")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        if (window.startsWith(QLatin1String("^Quillora")))
            QCOMPARE(frame.size(), QSize(970, 594));
    }
};

int main(int argc, char **argv)
{
    // Only the program uses the test's own X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PlacementE2eTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement_e2e.moc"
