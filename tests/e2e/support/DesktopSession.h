#pragma once
// A desktop of the test's own: an X server (Xvfb) with a window manager (openbox), the built
// program started on it as a user would, and the X tools that look at windows and send keys.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <list>
#include <optional>
#include <sys/prctl.h>

class DesktopSession {
public:
    static constexpr QSize kScreen{1280, 1024};

    ~DesktopSession()
    {
        stop(program);
        stop(windowManager_);
        stop(xvfb_);
    }

    // This process's environment, for a client of the test's display.
    QProcessEnvironment displayEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

    // Children die with the test, even when it crashes.
    static void dieWithParent(QProcess &process)
    {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    static void stop(QProcess &process)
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

    // The X server, and the window manager unless `bare`; false when either did not come up.
    bool start(bool withWindowManager = true)
    {
        if (!startXvfb())
            return false;
        return !withWindowManager || startWindowManager();
    }

    bool windowManagerRunning() const { return windowManager_.state() == QProcess::Running; }

    // The waits below are for states; their bounds only limit how long a broken run hangs, and a
    // sanitizer build on a machine with every core busy takes many seconds to show a window.
    // Starts the program with extra environment and waits for its main window, and for it to be
    // active when a window manager runs.
    bool startProgram(const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = displayEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The program is ended from outside, where it has no chance to clear its temporary
        // folders: they go where the session clears them.
        if (programTemporaries_.isValid())
            env.insert(QStringLiteral("TMPDIR"), programTemporaries_.path());
        if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        dieWithParent(program);
        // On a loaded machine a new X server that has just answered a first client can still
        // refuse the program's connection ("could not connect to display"): a program that ends
        // before its window shows is started once more.
        mainWindow.clear();
        for (int attempt = 0; attempt < 2 && mainWindow.isEmpty(); ++attempt) {
            program.start(QStringLiteral(QUILLORA_BINARY), {});
            if (!program.waitForStarted(30000))
                return false;
            mainWindow = waitForProgramWindow(QStringLiteral("^Quillora \\(V0\\.9\\)$"), 60000);
            if (mainWindow.isEmpty() && program.state() == QProcess::Running)
                break;
        }
        // Without a window manager no window is made active.
        return !mainWindow.isEmpty() && (!windowManagerRunning() || waitForActive(mainWindow));
    }

    // Keys go to the active window: wait until the window manager has given it the focus, and a
    // moment more, for the program to take the focus that comes with it.
    bool waitForActive(const QString &window, int timeoutMs = 20000) const
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const QString active =
                tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
                    .value_or(QString())
                    .trimmed();
            if (active == window) {
                QThread::msleep(300);
                return true;
            }
            QThread::msleep(50);
        } while (waited.elapsed() < timeoutMs);
        return false;
    }

    // Waits until no visible window's name matches any more; false when one still does.
    bool waitForGone(const QString &namePattern, int timeoutMs = 30000) const
    {
        QElapsedTimer waited;
        waited.start();
        do {
            if (tool(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), namePattern})
                    .value_or(QString())
                    .trimmed()
                    .isEmpty())
                return true;
            QThread::msleep(50);
        } while (waited.elapsed() < timeoutMs);
        return false;
    }

    // Polls until the state is reached, as long as a loaded machine may take; false when it is
    // not reached even then.
    static bool waitUntil(const std::function<bool()> &reached, int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!reached()) {
            if (waited.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // Runs an X tool on the test's display; its output, or nothing when it failed.
    std::optional<QString> tool(const QString &name, const QStringList &arguments,
                                bool quiet = true) const
    {
        QProcess process;
        process.setProcessEnvironment(displayEnvironment());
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

    // Key names as xdotool knows them ("alt+d", "Return", "odiaeresis"), one after the other,
    // to whichever window has the focus, as a user's keyboard would.
    void keys(const QStringList &names, int pauseMs = 300) const
    {
        for (const QString &name : names) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
            QThread::msleep(pauseMs);
        }
    }
    // Whether the program shows a menu: a visible window of its own of the popup-menu type.
    bool menuShown() const
    {
        const QStringList ids = tool(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--class"), QStringLiteral("quillora")})
                                    .value_or(QString())
                                    .split(u'\n', Qt::SkipEmptyParts);
        // xprop prints an atom list unquoted: NAME(ATOM) = A, B.
        for (const QString &id : ids)
            if (tool(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .value_or(QString())
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU")))
                return true;
        return false;
    }
    // A menu opened with Alt and its letter, then the item's letter once the menu is shown: on
    // a busy machine the letter would otherwise reach the window before the menu.
    bool menuCommand(const QString &menuKey, const QString &itemKey) const
    {
        keys({menuKey}, 0);
        if (!waitUntil([this] { return menuShown(); }, 30000))
            return false;
        keys({itemKey});
        return true;
    }
    void type(const QString &text) const
    {
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // The one visible window whose name matches, once it is there; empty when it does not come.
    QString waitForWindow(const QString &namePattern, int timeoutMs = 30000) const
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const QStringList ids = tool(QStringLiteral("xdotool"),
                                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), namePattern})
                                        .value_or(QString())
                                        .split(u'\n', Qt::SkipEmptyParts);
            if (ids.size() == 1)
                return ids.first();
            QThread::msleep(50);
        } while (waited.elapsed() < timeoutMs);
        return {};
    }

    // As waitForWindow, for a window of the program: no longer once the program has ended.
    QString waitForProgramWindow(const QString &namePattern, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            const QString id = waitForWindow(namePattern, 0);
            if (!id.isEmpty())
                return id;
        } while (!program.waitForFinished(50) && waited.elapsed() < timeoutMs);
        return {};
    }

    // The window's client area on the screen.
    QRect clientRect(const QString &window) const
    {
        const QString info =
            tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).value_or(QString());
        const auto field = [&info](const char *name) {
            const QRegularExpression pattern(
                QStringLiteral("%1:\\s*(-?\\d+)")
                    .arg(QRegularExpression::escape(QLatin1String(name))));
            const auto match = pattern.match(info);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                     field("Height"));
    }

    // The window with the frame the window manager drew around it.
    QRect frameRect(const QString &window) const
    {
        const QString line = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                            QStringLiteral("_NET_FRAME_EXTENTS")})
                                 .value_or(QString());
        const auto match =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(line);
        const QRect client = clientRect(window);
        if (!match.hasMatch())
            return client;
        const int left = match.captured(1).toInt(), right = match.captured(2).toInt();
        const int top = match.captured(3).toInt(), bottom = match.captured(4).toInt();
        return client.adjusted(-left, -top, right, bottom);
    }

    QString windowProperty(const QString &window, const QString &name) const
    {
        // xprop prints NAME(TYPE) = "value".
        const QString line = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name})
                                 .value_or(QString());
        const auto match = QRegularExpression(QStringLiteral("= \"(.*)\"\\s*$")).match(line);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    QImage screenshot() const
    {
        QProcess process;
        process.setProcessEnvironment(displayEnvironment());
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

    // Keeps an image of the screen for a look after the test, in a folder of this test run's own
    // that stays when the test ends: runs side by side or one after the other keep theirs.
    static void keepImage(const QImage &image, const char *what)
    {
        static QTemporaryDir kept{QDir::tempPath() + QStringLiteral("/quillora-e2e-XXXXXX")};
        kept.setAutoRemove(false);
        const QString path = kept.filePath(QStringLiteral("%1.png").arg(QLatin1String(what)));
        if (kept.isValid() && image.save(path))
            qWarning("screen kept as %s", qPrintable(path));
        else
            qWarning("the screen could not be kept");
    }
    void keepScreenshot(const char *what) const { keepImage(screenshot(), what); }

    const QString &display() const { return display_; }
    // Why start() failed.
    const QString &error() const { return error_; }

    QProcess program;
    QString mainWindow;

private:
    bool startXvfb()
    {
        // The server takes the first free display number itself and says which: tests that
        // start servers side by side never pick the same one.
        dieWithParent(xvfb_);
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted(3000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!xvfb_.canReadLine() && waited.elapsed() < 30000 &&
               xvfb_.state() == QProcess::Running)
            xvfb_.waitForReadyRead(100);
        bool ok = false;
        const int number = QString::fromLatin1(xvfb_.readLine()).trimmed().toInt(&ok);
        if (!ok) {
            error_ = QStringLiteral("Xvfb named no display");
            return false;
        }
        display_ = QStringLiteral(":%1").arg(number);
        // A loaded machine may take a while to answer the first client.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (tool(QStringLiteral("xdpyinfo"), {}).has_value())
                return true;
        error_ = QStringLiteral("the X server on %1 does not answer").arg(display_);
        return false;
    }

    // A client of the test's display that says nothing and ends with the test.
    void startSilentClient(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(displayEnvironment());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        dieWithParent(process);
        process.start(program, arguments);
    }

    bool startWindowManager()
    {
        startSilentClient(windowManager_, QStringLiteral("openbox"), {});
        if (!windowManager_.waitForStarted(3000))
            return false;
        // openbox names itself on the root window before its start is over, and a window mapped
        // in between may stay unmapped for good. A probe window shows when it manages windows;
        // while none is managed, another probe comes every second.
        std::list<QProcess> probes;
        const QString title = QStringLiteral("quillora-desktop-probe");
        QElapsedTimer waited;
        waited.start();
        bool managed = false;
        while (!managed && waited.elapsed() < 30000 &&
               windowManager_.state() == QProcess::Running) {
            if (probes.size() <= std::size_t(waited.elapsed() / 1000)) {
                QProcess &probe = probes.emplace_back();
                startSilentClient(probe, QStringLiteral("xmessage"),
                                  {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                                   QStringLiteral("+0+0"), QStringLiteral(".")});
                probe.waitForStarted(3000);
            }
            const QString windows =
                tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                 QLatin1Char('^') + title + QLatin1Char('$')})
                    .value_or(QString());
            // The window manager gives a window its state once it manages it.
            for (const QString &window : windows.split(u'\n', Qt::SkipEmptyParts))
                managed = managed ||
                          tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window.trimmed(),
                                                         QStringLiteral("WM_STATE")})
                              .value_or(QString())
                              .contains(QLatin1String("window state"));
            if (!managed)
                QThread::msleep(50);
        }
        for (QProcess &probe : probes)
            stop(probe);
        if (managed)
            return true;
        error_ = windowManager_.state() == QProcess::Running
                     ? QStringLiteral("openbox did not manage a window in time")
                     : QStringLiteral("openbox ended at once");
        return false;
    }

    QString display_;
    QString error_;
    QTemporaryDir programTemporaries_{QDir::tempPath() +
                                      QStringLiteral("/quillora-desktop-XXXXXX")};
    QProcess xvfb_;
    QProcess windowManager_;
};
