// The built program on a real X server: its window's caption, size and place, typing into the
// editor as the status panel shows it on the screen, and Alt+S ending the program.
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <sys/types.h>

namespace {

constexpr QSize kScreen(1280, 1024);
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

// Children die with the test, even when it crashes.
void dieWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asked first: the X server removes its lock file and socket only when it ends by itself.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// A display number is taken while the process named in its lock file lives; the X server
// clears a lock left behind by a dead one.
bool displayTaken(int number)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const qint64 pid = lock.readAll().trimmed().toLongLong(&ok);
    return !ok || pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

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
    QProcess xvfb;
    QString display;
    QProcess program;
    QString windowId;
    QList<Glyph> digits;

    // Runs a helper tool on the test's display; its output, or nothing when it failed.
    std::optional<QString> tool(const QString &name, const QStringList &arguments,
                                bool quiet = false)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        if (quiet)
            process.setStandardErrorFile(QProcess::nullDevice());
        else
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process);
        process.start(name, arguments);
        if (!process.waitForFinished(5000)) {
            stop(process);
            return {};
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QImage screenshot()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        dieWithParent(process);
        process.start(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
        if (!process.waitForFinished(10000)) {
            stop(process);
            return {};
        }
        return QImage::fromData(process.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }

    QRect windowRect()
    {
        const QString info =
            tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId}).value_or(QString());
        auto field = [&info](const char *name) {
            const QRegularExpression pattern(
                QStringLiteral("%1:\\s*(-?\\d+)")
                    .arg(QRegularExpression::escape(QLatin1String(name))));
            const auto match = pattern.match(info);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"));
    }

    QString windowProperty(const QString &name)
    {
        // xprop prints NAME(TYPE) = "value".
        const QString line = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId, name})
                                 .value_or(QString());
        const auto match = QRegularExpression(QStringLiteral("= \"(.*)\"\\s*$")).match(line);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    void keepScreenshot(const QImage &image, const char *what)
    {
        const QString path =
            QDir::temp().filePath(QStringLiteral("quillora_e2e_%1.png").arg(QLatin1String(what)));
        image.save(path);
        qWarning("screen kept as %s", qPrintable(path));
    }

    bool startXvfb()
    {
        for (int number = 200; number < 260; ++number) {
            if (displayTaken(number))
                continue;
            display = QStringLiteral(":%1").arg(number);
            dieWithParent(xvfb);
            xvfb.setStandardOutputFile(QProcess::nullDevice());
            xvfb.setStandardErrorFile(QProcess::nullDevice());
            xvfb.start(QStringLiteral("Xvfb"),
                       {display, QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xvfb.waitForStarted(3000))
                return false;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 5000 && xvfb.state() == QProcess::Running) {
                // A server that answers while ours gives up on a taken number is not ours.
                if (tool(QStringLiteral("xdpyinfo"), {}, true) && !xvfb.waitForFinished(200))
                    return true;
                QThread::msleep(50);
            }
            // Another server took the number first, or this one did not come up.
            stop(xvfb);
        }
        return false;
    }

    // Starts the program and waits for its window; false when it does not appear in time.
    bool startProgram()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        dieWithParent(program);
        program.start(QStringLiteral(QUILLORA_BINARY), {});
        if (!program.waitForStarted(5000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // Sanitizer builds start slowly; a normal start takes well under a second.
        while (waited.elapsed() < 15000 && program.state() == QProcess::Running) {
            // Nothing found is a failure to xdotool.
            const QString found =
                tool(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), QStringLiteral("^Quillora \\(V0\\.9\\)$")},
                     true)
                    .value_or(QString());
            const QStringList ids = found.split(u'\n', Qt::SkipEmptyParts);
            if (ids.size() == 1) {
                windowId = ids.first();
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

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
            screen = screenshot();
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
        QVERIFY2(startXvfb(), "no X server came up");
        QVERIFY2(startProgram(), "the program's window did not appear");
    }
    void cleanupTestCase()
    {
        stop(program);
        stop(xvfb);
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
        QCOMPARE(windowProperty(property), kCaption);
    }

    void sizeAndPlace()
    {
        // No window manager runs, so there is no frame: the window is the outer size.
        const QRect window = windowRect();
        QVERIFY2(
            std::abs(window.width() - kWindow.width()) <= 2 &&
                std::abs(window.height() - kWindow.height()) <= 2,
            qPrintable(QStringLiteral("window is %1x%2").arg(window.width()).arg(window.height())));
        const QPoint centreOffset = window.center() - QRect(QPoint(), kScreen).center();
        QVERIFY2(centreOffset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window at %1,%2").arg(window.x()).arg(window.y())));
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
            keepScreenshot(before, "before");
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

        QVERIFY(tool(
            QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--window"), windowId, QStringLiteral("abc")},
            true));

        std::pair<QChar, double> shown;
        const QImage after = waitForScreen([&](const QImage &screen) {
            shown = readDigit(screen, count.at, digits, background);
            return shown.first == u'3' && shown.second < kFits;
        });
        if (shown.first != u'3')
            keepScreenshot(after, "after");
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
        stop(program);
        QVERIFY2(startProgram(), "the program's window did not appear");
        // xdotool may fail on the key's release, sent to a window that is already gone.
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("key"), QStringLiteral("--window"), windowId, QStringLiteral("alt+s")},
             true);
        QVERIFY2(program.waitForFinished(10000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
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
