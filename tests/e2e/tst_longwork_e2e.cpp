// The progress dialog of long work on a real X server with a window manager: it must be painted
// before the blocking step that follows its showing, not show an empty frame all through it.
// The test's own windows run on the desktop of the test, so that its screen can be looked at
// while the window's thread is blocked.
#include "platform/app/LongWork.h"
#include "support/DesktopSession.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QtTest>

#include <thread>

namespace {

DesktopSession *desktop = nullptr;

// Pixels of the image inside the rectangle (screen coordinates) within a tolerance of the colour.
int pixelsOfColour(const QImage &screen, const QRect &area, QColor colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 24 &&
                std::abs(pixel.green() - colour.green()) < 24 &&
                std::abs(pixel.blue() - colour.blue()) < 24)
                ++count;
        }
    }
    return count;
}

} // namespace

class LongWorkE2eTest : public QObject {
    Q_OBJECT
private slots:
    void dialogIsPaintedBeforeTheBlockingStep()
    {
        // A window of one colour behind the dialog: what shows through an unpainted dialog.
        const QColor behind(200, 30, 30);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, behind);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(600, 400);
        window.show();
        // As long as the program's own window may take to come up on a loaded machine.
        QVERIFY2(QTest::qWaitForWindowExposed(&window, 15000),
                 desktop->windowManagerRunning() ? "the window was not exposed"
                                                 : "the window manager has ended");
        QTest::qWait(300); // framed and painted

        QImage during;
        {
            LongWork work(&window, QStringLiteral("Datei wird geladen …"));
            work.beforeBlockingStep(5.0, 30);
            std::thread look([&] {
                QThread::msleep(500);
                during = desktop->screenshot();
            });
            // The blocking step: the window's thread takes no event while it lasts.
            QThread::sleep(2);
            look.join();

            const auto *dialog = window.findChild<QProgressDialog *>();
            QVERIFY(dialog);
            const auto *bar = dialog->findChild<QProgressBar *>();
            QVERIFY(bar);
            QVERIFY(!during.isNull());
            const QRect dialogArea(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
            const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            const int showingThrough = pixelsOfColour(during, dialogArea, behind);
            const int filled =
                pixelsOfColour(during, barArea, bar->palette().color(QPalette::Highlight));
            if (showingThrough > 0 || filled == 0)
                DesktopSession::keepImage(during, "longwork");
            QVERIFY2(
                showingThrough == 0,
                qPrintable(QStringLiteral("%1 pixels of the window behind show through the dialog")
                               .arg(showingThrough)));
            // 30 % of the bar is filled.
            QVERIFY2(filled > barArea.width() * barArea.height() / 10,
                     qPrintable(QStringLiteral("%1 pixels of the bar filled").arg(filled)));
        }
    }
};

int main(int argc, char **argv)
{
    DesktopSession session;
    if (!session.start()) {
        qWarning("%s", qPrintable(session.error()));
        return 1;
    }
    desktop = &session;
    qputenv("DISPLAY", session.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    LongWorkE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_longwork_e2e.moc"
