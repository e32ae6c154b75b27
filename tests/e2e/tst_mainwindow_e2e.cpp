// The built program on a real X server with a window manager: its window's caption, size and
// place, typing into the editor as the status panel shows it on the screen, and Alt+S ending the
// program.
#include "support/DesktopSession.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

constexpr QSize kWindow(970, 594);
const QString kCaption = QStringLiteral("Quillora (V0.9)");

// Where the design puts the status panel's value labels, in the window's content.
constexpr int kPanelLeft = 480;
constexpr int kPanelTop = 80;
constexpr int kValueLeft = 176;
constexpr int kCountRow = 192;
constexpr int kLineRow = 216;
// The menu bar above the content is a style's choice; the search allows this much of it.
constexpr int kMenuBarMin = 10;
constexpr int kMenuBarMax = 40;

// The text of a glyph cell, rendered here in the labels' font: Arial at 11 pixels, which
// fontconfig gives as Liberation Sans, exactly as it does for the program.
struct Glyph {
    QChar character;
    QImage cell; // coverage 0..255, the cell's top at the line's top
};

QFont labelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    return font;
}

QList<Glyph> digitGlyphs()
{
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    QList<Glyph> glyphs;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        QImage image(metrics.horizontalAdvance(u'0') + 1, metrics.height(),
                     QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), QString(QChar(digit)));
        painter.end();
        image.invertPixels();
        glyphs.append({QChar(digit), image});
    }
    return glyphs;
}

int luminance(QRgb pixel)
{
    return qGray(pixel);
}

// How far a screen patch is from a glyph: the mean difference of the text's coverage, with the
// screen's coverage taken relative to the panel's background and black text.
double distance(const QImage &screen, QPoint at, const QImage &cell, int background)
{
    if (!screen.rect().contains(QRect(at, cell.size())) || background <= 0)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < cell.height(); ++y) {
        const uchar *glyphRow = cell.constScanLine(y);
        for (int x = 0; x < cell.width(); ++x) {
            const int ink = std::clamp(
                (background - luminance(screen.pixel(at.x() + x, at.y() + y))) * 255 / background,
                0, 255);
            sum += std::abs(ink - int(glyphRow[x]));
        }
    }
    return sum / (cell.width() * cell.height() * 255.0);
}

struct Match {
    QPoint at;
    double distance = 1e9;
};

// The place where a glyph fits best in a rectangle of the screen.
Match bestPlace(const QImage &screen, const QRect &area, const QImage &cell, int background)
{
    Match best;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double d = distance(screen, {x, y}, cell, background);
            if (d < best.distance)
                best = {{x, y}, d};
        }
    return best;
}

// The digit that fits a screen cell best, with how well it fits.
std::pair<QChar, double> readDigit(const QImage &screen, QPoint at, const QList<Glyph> &glyphs,
                                   int background)
{
    std::pair<QChar, double> best{u'?', 1e9};
    for (const Glyph &glyph : glyphs) {
        const double d = distance(screen, at, glyph.cell, background);
        if (d < best.second)
            best = {glyph.character, d};
    }
    return best;
}

// The program draws with the same font engine, so a shown glyph matches almost exactly; the
// nearest other digit is off by 0.05 or more.
constexpr double kFits = 0.03;

} // namespace

class MainWindowE2eTest : public QObject {
    Q_OBJECT
    DesktopSession desktop;
    QList<Glyph> digits;

    QRect windowRect() { return desktop.clientRect(desktop.mainWindow); }

    static int panelBackground(const QImage &screen, QPoint cell)
    {
        // Right of the value: nothing but the panel.
        return luminance(screen.pixel(cell.x() + 60, cell.y() + 5));
    }

    // Where a "0" fits best in the character count row, wherever the menu bar ends.
    Match findCountCell(const QImage &screen)
    {
        const QRect window = windowRect();
        const QRect area(window.x() + kPanelLeft + kValueLeft - 6,
                         window.y() + kPanelTop + kCountRow + kMenuBarMin - 4, 13,
                         kMenuBarMax - kMenuBarMin + 8);
        return bestPlace(screen, area, digits[0].cell, panelBackground(screen, area.center()));
    }

    QImage waitForScreen(const std::function<bool(const QImage &)> &ready, int timeoutMs = 5000)
    {
        QElapsedTimer waited;
        waited.start();
        QImage screen;
        do {
            screen = desktop.screenshot();
            if (!screen.isNull() && ready(screen))
                break;
            QThread::msleep(50);
        } while (waited.elapsed() < timeoutMs);
        return screen;
    }

private slots:
    void initTestCase()
    {
        digits = digitGlyphs();
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(desktop.startProgram(), "the program's window did not appear");
    }

    void caption_data()
    {
        QTest::addColumn<QString>("property");
        // The first for the X server's own title, the second for what window managers show.
        // clang-format off
        QTest::newRow("WM_NAME") << QStringLiteral("WM_NAME");
        QTest::newRow("_NET_WM_NAME") << QStringLiteral("_NET_WM_NAME");
        // clang-format on
    }
    void caption()
    {
        QFETCH(QString, property);
        QCOMPARE(desktop.windowProperty(desktop.mainWindow, property), kCaption);
    }

    void sizeAndPlace()
    {
        // The outer size is the window with the frame the window manager drew around it; the
        // program sizes and places the window once more when it learns of the frame.
        const auto placed = [](const QRect &frame) {
            return std::abs(frame.width() - kWindow.width()) <= 2 &&
                   std::abs(frame.height() - kWindow.height()) <= 2 &&
                   (frame.center() - QRect(QPoint(), DesktopSession::kScreen).center())
                           .manhattanLength() <= 2;
        };
        // However long a busy window manager takes to frame the window.
        QRect frame;
        DesktopSession::waitUntil([&] {
            frame = desktop.frameRect(desktop.mainWindow);
            return frame != windowRect() && placed(frame);
        });
        QVERIFY2(frame != windowRect(), "the window manager drew no frame");
        QVERIFY2(
            std::abs(frame.width() - kWindow.width()) <= 2 &&
                std::abs(frame.height() - kWindow.height()) <= 2,
            qPrintable(QStringLiteral("window is %1x%2").arg(frame.width()).arg(frame.height())));
        const QPoint centreOffset =
            frame.center() - QRect(QPoint(), DesktopSession::kScreen).center();
        QVERIFY2(centreOffset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window at %1,%2").arg(frame.x()).arg(frame.y())));
    }

    void typingShowsInCharacterCount()
    {
        // Before typing: "0" characters and "1" line, once the window has been painted.
        Match count;
        QImage before = waitForScreen([&](const QImage &screen) {
            count = findCountCell(screen);
            return count.distance < kFits;
        });
        if (count.distance >= kFits)
            DesktopSession::keepImage(before, "before");
        QVERIFY2(count.distance < kFits,
                 qPrintable(QStringLiteral("no \"0\" in the character count row (best %1)")
                                .arg(count.distance)));
        const int background = panelBackground(before, count.at);
        // The line count row lies below, as the design places it.
        const QPoint lineCell = count.at + QPoint(0, kLineRow - kCountRow);
        QCOMPARE(readDigit(before, lineCell, digits, background).first, u'1');

        const QRect window = windowRect();
        const QRect editor(window.x() + 12, count.at.y() - kCountRow + 4, 450, 370);
        const QImage editorBefore = before.copy(editor);

        // Typed to the window that has the focus, as a keyboard does.
        desktop.type(QStringLiteral("abc"));

        std::pair<QChar, double> shown;
        const QImage after = waitForScreen([&](const QImage &screen) {
            shown = readDigit(screen, count.at, digits, background);
            return shown.first == u'3' && shown.second < kFits;
        });
        if (shown.first != u'3')
            DesktopSession::keepImage(after, "after");
        QCOMPARE(shown.first, u'3');
        QVERIFY2(shown.second < kFits, qPrintable(QString::number(shown.second)));
        QVERIFY(before.copy(QRect(count.at, digits[0].cell.size())) !=
                after.copy(QRect(count.at, digits[0].cell.size())));
        QCOMPARE(readDigit(after, lineCell, digits, background).first, u'1');
        // The letters went into the editor, which had the focus from the start.
        QVERIFY(after.copy(editor) != editorBefore);
    }

    void altSEndsUnchangedDocument()
    {
        // A fresh start: the document has not been changed.
        DesktopSession::stop(desktop.program);
        QVERIFY2(desktop.startProgram(), "the program's window did not appear");
        // The key's release may go to a window that is already gone.
        desktop.keys({QStringLiteral("alt+s")}, 0);
        QVERIFY2(desktop.program.waitForFinished(10000), "the program did not end");
        QCOMPARE(desktop.program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.program.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // The test draws its glyphs off screen, whatever display it was started on; only the
    // program uses the test's own X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    MainWindowE2eTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_e2e.moc"
