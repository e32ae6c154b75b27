/*
 * Checks where standard dialogs come up: on the monitor of the active window, or the primary one
 * without such a window, centred across and a third of the way down. One test feeds
 * standardDialogPosition with plain rectangles; the others show real dialogs after
 * placeStandardDialog and compare their frames with byTheRule. The real dialogs need two monitors
 * of known size, which main() describes to the offscreen platform before the application starts.
 */
#include "platform/dialogs/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The rule, worked out here: centred across, the top at a third of the height left over.
QPoint byTheRule(const QRect &monitor, const QSize &outer)
{
    // Integer division drops the remainder towards zero, also for negative differences.
    return {monitor.x() + (monitor.width() - outer.width()) / 2,
            monitor.y() + (monitor.height() - outer.height()) / 3};
}

} // namespace

class DialogPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void followsTheActiveWindowsMonitor_data();
    void followsTheActiveWindowsMonitor();
    void countsTheSizeTheDialogIsShownWith();
};

void DialogPlacementTest::position_data()
{
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");

    // clang-format off
    QTest::newRow("even") << QRect(0, 0, 1920, 1080) << QSize(400, 300) << QPoint(760, 260);
    // Across 1521 / 2 gives 760, down 781 / 3 gives 260: the extra pixel changes nothing.
    QTest::newRow("remainders dropped") << QRect(0, 0, 1921, 1081) << QSize(400, 300) << QPoint(760, 260);
    // The monitor's own origin is added after the division: 879 / 2 = 439 across, 722 / 3 = 240
    // down.
    QTest::newRow("second monitor") << QRect(1920, 0, 1280, 1024) << QSize(401, 302) << QPoint(1920 + 439, 240);
    // With a negative origin, -1280 + 440 = -840 and -200 + 241 = 41.
    QTest::newRow("monitor left of and above the primary") << QRect(-1280, -200, 1280, 1024) << QSize(400, 300) << QPoint(-840, 41);
    // Towards zero, not downwards, when the dialog is larger than the monitor.
    QTest::newRow("larger than the monitor") << QRect(0, 0, 800, 600) << QSize(1001, 700) << QPoint(-100, -33);
    // clang-format on
}

void DialogPlacementTest::position()
{
    QFETCH(QRect, monitor);
    QFETCH(QSize, dialog);
    QFETCH(QPoint, expected);
    QCOMPARE(standardDialogPosition(monitor, dialog), expected);
}

void DialogPlacementTest::followsTheActiveWindowsMonitor_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("activeWindow");
    QTest::addColumn<QRect>("monitor");

    // The monitors as main() sets them up.
    // clang-format off
    QTest::newRow("main window on the primary screen") << 0 << true << QRect(0, 0, 1280, 800);
    QTest::newRow("main window on the second screen") << 1 << true << QRect(1280, 0, 1600, 1200);
    // The main window is moved to the second screen but never shown, so its position must not
    // count.
    QTest::newRow("no active window") << 1 << false << QRect(0, 0, 1280, 800);
    // clang-format on
}

void DialogPlacementTest::followsTheActiveWindowsMonitor()
{
    QFETCH(int, screen);
    QFETCH(bool, activeWindow);
    QFETCH(QRect, monitor);
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The rows index this list, so the screens set up in main() must be there.
    QCOMPARE(screens.size(), 2);

    QWidget main;
    main.resize(300, 200);
    main.move(screens[screen]->geometry().topLeft() + QPoint(50, 50));
    if (activeWindow) {
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QCOMPARE(main.screen(), screens[screen]);
    }

    QDialog dialog(activeWindow ? &main : nullptr);
    // A minimum size lets the dialog be shown larger than that; the expected position is therefore
    // worked out from the frame it really has.
    dialog.setMinimumSize(350, 250);
    placeStandardDialog(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QRect frame = dialog.frameGeometry();
    QVERIFY(frame.width() >= 350 && frame.height() >= 250);
    QCOMPARE(frame.topLeft(), byTheRule(monitor, frame.size()));
}

void DialogPlacementTest::countsTheSizeTheDialogIsShownWith()
{
    QDialog dialog;
    dialog.resize(200, 100);
    // Called before show(), while the dialog still has its 200 x 100 size; the position must
    // nevertheless fit the later one.
    placeStandardDialog(&dialog);
    // Content added after the call, as Qt's own dialogs do while they set themselves up.
    dialog.resize(640, 480);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QRect frame = dialog.frameGeometry();
    // Adds the frame's margins to the size asked for, so this holds just when the dialog itself is
    // 640 x 480, whatever the margins are.
    QCOMPARE(frame.size(), QSize(640, 480) + (frame.size() - dialog.size()));
    QCOMPARE(frame.topLeft(), byTheRule(QRect(0, 0, 1280, 800), frame.size()));
}

// Two monitors side by side, the second one taller, on the offscreen platform.
int main(int argc, char **argv)
{
    // Declared before the application, so the configuration file outlives it.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "links", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
        {"name": "rechts", "x": 1280, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96}
    ]})");
    // Closing writes the buffered text to disk before the platform plugin reads it.
    file.close();
    // Must come before QApplication is constructed, since the platform is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());

    QApplication app(argc, argv);
    DialogPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogplacement.moc"
