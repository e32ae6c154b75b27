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

        // The window manager frames the window after it is shown, on a busy machine seconds
        // later; the program then places it again. The test waits for the window's frame and
        // place, however long framing takes.
        const QRect screen(QPoint(0, 0), DesktopSession::kScreen);
        const bool mainWindow = window.startsWith(QLatin1String("^Quillora"));
        QRect frame;
        QPoint expected;
        const auto placed = [&] {
            frame = desktop.frameRect(id);
            expected = QPoint((screen.width() - frame.width()) / 2,
                              (screen.height() - frame.height()) / verticalShare);
            return frame != desktop.clientRect(id) &&
                   (frame.topLeft() - expected).manhattanLength() <= 1 &&
                   (!mainWindow || frame.size() == QSize(970, 594));
        };
        if (!DesktopSession::waitUntil(placed))
            desktop.keepScreenshot(qPrintable(QStringLiteral("placement-%1")
                                                  .arg(QString::fromLatin1(QTest::currentDataTag()))
                                                  .replace(u' ', u'-')));
        QVERIFY2(frame != desktop.clientRect(id), "the window manager drew no frame");
        QVERIFY2((frame.topLeft() - expected).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("frame %1x%2 at %3,%4, expected at %5,%6")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        if (mainWindow)
            QCOMPARE(frame.size(), QSize(970, 594));
    }

    void placedAgainWhenTheFrameIsStatedLate_data()
    {
        QTest::addColumn<QList<int>>("extents");
        // Left, right, top, bottom, one frame after the other, as a window manager states them
        // on the window (here the test does, long after the window was shown, and Qt is told
        // of none of them).
        // clang-format off
        QTest::newRow("one frame") << QList<int>{4, 4, 24, 4};
        QTest::newRow("frame in steps") << QList<int>{0, 0, 20, 0, 1, 1, 20, 5, 3, 5, 30, 7};
        // clang-format on
    }
    void placedAgainWhenTheFrameIsStatedLate()
    {
        QFETCH(QList<int>, extents);
        DesktopSession desktop;
        QVERIFY2(desktop.start(false), qPrintable(desktop.error()));
        QVERIFY2(desktop.startProgram(), "the program's window did not appear");
        const QString id = desktop.mainWindow;
        const QRect screen(QPoint(0, 0), DesktopSession::kScreen);
        // No window manager, no frame: the window itself is centred at 970x594.
        QVERIFY(DesktopSession::waitUntil(
            [&] { return desktop.clientRect(id) == QRect(QPoint(155, 215), QSize(970, 594)); }));
        for (qsizetype i = 0; i + 3 < extents.size(); i += 4) {
            const int left = extents[i], right = extents[i + 1], top = extents[i + 2],
                      bottom = extents[i + 3];
            QVERIFY(desktop
                        .tool(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), id, QStringLiteral("-f"),
                               QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("32c"),
                               QStringLiteral("-set"), QStringLiteral("_NET_FRAME_EXTENTS"),
                               QStringLiteral("%1, %2, %3, %4")
                                   .arg(left)
                                   .arg(right)
                                   .arg(top)
                                   .arg(bottom)})
                        .has_value());
            // The frame's outer size is the window's, centred on the screen.
            const QRect expected(
                QPoint((screen.width() - 970) / 2 + left, (screen.height() - 594) / 2 + top),
                QSize(970 - left - right, 594 - top - bottom));
            QRect client;
            DesktopSession::waitUntil([&] {
                client = desktop.clientRect(id);
                return client == expected;
            });
            QCOMPARE(client, expected);
        }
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
