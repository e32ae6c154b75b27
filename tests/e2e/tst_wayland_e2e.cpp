// The program on a Wayland desktop: Weston as the compositor, with XWayland beside it or with
// no X server at all, and a user's own QT_QPA_PLATFORM. Each time the program starts on the
// window system it should, shows its window, takes typed text, saves it through "Speichern
// unter" and ends on "Beenden".
//
// A headless Weston shows that the program starts on the right window system and puts up its
// window. It has no seat, though, so no client of it could be given a key: for typing, Weston
// runs with its X11 backend on the test's Xvfb display. Keys typed on the Xvfb display
// reach Weston's window and go from Weston's seat to the client with the focus, as a keyboard's
// do on a desktop. Windows of a native Wayland client have no outside name to look for; their
// titles are read from the client's own protocol log (WAYLAND_DEBUG).
#include "e2e/support/DesktopSession.h"

#include <QtTest>

class WaylandTest : public QObject {
    Q_OBJECT

    // A Weston of the test's own on the session's display; its socket and, with XWayland,
    // its X display.
    struct Compositor {
        QTemporaryDir runtime;
        QProcess weston;
        QString socket = QStringLiteral("quillora-wayland");
        QString xDisplay;
        QString error;

        ~Compositor() { DesktopSession::stop(weston); }

        // With no desktop, Weston's headless backend: no screen to look at and no seat.
        bool start(const DesktopSession *desktop, bool xwayland)
        {
            QFile ini(runtime.filePath(QStringLiteral("weston.ini")));
            if (!runtime.isValid() || !ini.open(QIODevice::WriteOnly))
                return false;
            // A black desktop without panel or on-screen keyboard: only the program's windows.
            ini.write("[core]\nidle-time=0\n"
                      "[shell]\nbackground-color=0xff000000\npanel-position=none\n"
                      "[input-method]\npath=/bin/true\n"
                      // A key held longer on a busy machine is still one key.
                      "[keyboard]\nrepeat-rate=0\n");
            ini.close();
            const QString log = runtime.filePath(QStringLiteral("weston.log"));
            QStringList arguments{desktop ? QStringLiteral("--backend=x11-backend.so")
                                          : QStringLiteral("--backend=headless-backend.so"),
                                  QStringLiteral("--config=") + ini.fileName(),
                                  QStringLiteral("--socket=") + socket,
                                  QStringLiteral("--width=1200"),
                                  QStringLiteral("--height=960"),
                                  QStringLiteral("--log=") + log};
            if (xwayland)
                arguments << QStringLiteral("--xwayland");
            QProcessEnvironment env =
                desktop ? desktop->displayEnvironment() : QProcessEnvironment::systemEnvironment();
            if (!desktop)
                env.remove(QStringLiteral("DISPLAY"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            weston.setProcessEnvironment(env);
            weston.setStandardOutputFile(QProcess::nullDevice());
            weston.setStandardErrorFile(QProcess::nullDevice());
            DesktopSession::dieWithParent(weston);
            weston.start(QStringLiteral("weston"), arguments);
            if (!weston.waitForStarted(5000)) {
                error = QStringLiteral("weston did not start");
                return false;
            }
            // Weston says in its log which X display XWayland listens on.
            const QRegularExpression listening(
                QStringLiteral("xserver listening on display (:\\d+)"));
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 30000 && weston.state() == QProcess::Running) {
                const bool socketThere = QFileInfo::exists(runtime.filePath(socket));
                QFile file(log);
                const QString text =
                    file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
                const auto match = listening.match(text);
                if (match.hasMatch())
                    xDisplay = match.captured(1);
                if (socketThere && (!xwayland || !xDisplay.isEmpty()))
                    return true;
                QThread::msleep(50);
            }
            error = weston.state() == QProcess::Running ? QStringLiteral("weston did not get ready")
                                                        : QStringLiteral("weston ended at once");
            return false;
        }
    };

    // The program as a Wayland session starts it, with the compositor's X display when it
    // has one; the protocol log goes to a file, as a full pipe would stop the program.
    static void startProgram(QProcess &program, const Compositor &compositor,
                             const QString &userPlatform, const QString &home, const QString &log)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), compositor.runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor.socket);
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        env.insert(QStringLiteral("HOME"), home);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        if (!compositor.xDisplay.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), compositor.xDisplay);
        if (!userPlatform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), userPlatform);
        if (!env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(log);
        DesktopSession::dieWithParent(program);
        program.start(QStringLiteral(QUILLORA_BINARY), {});
    }

    // The platform plugin the process has loaded, from its memory map.
    static QString loadedPlatform(qint64 pid)
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!maps.open(QIODevice::ReadOnly))
            return {};
        const auto match = QRegularExpression(QStringLiteral("platforms/libq([a-z-]+)\\.so"))
                               .match(QString::fromLatin1(maps.readAll()));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // Whether a window of the program has the title: on X by its name, on Wayland by the
    // title the program gave its surface in its protocol log.
    static bool windowTitled(const QString &title, const QString &xDisplay, const QString &log)
    {
        if (!xDisplay.isEmpty()) {
            QProcess search;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), xDisplay);
            search.setProcessEnvironment(env);
            search.start(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"),
                          QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
            return search.waitForFinished(5000) && search.exitCode() == 0;
        }
        QFile file(log);
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().contains(".set_title(\"" + title.toUtf8() + "\")");
    }

    static bool logHas(const QString &log, const char *text)
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }

    // Whether the window with the title has the keyboard: on X the active window, on Wayland
    // the surface of the last keyboard entry, from the program's protocol log.
    static bool hasKeyboard(const QString &title, const QString &xDisplay, const QString &log)
    {
        if (!xDisplay.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), xDisplay);
            const auto output = [&env](const QStringList &arguments) {
                QProcess tool;
                tool.setProcessEnvironment(env);
                tool.setStandardErrorFile(QProcess::nullDevice());
                tool.start(QStringLiteral("xdotool"), arguments);
                tool.waitForFinished(5000);
                return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
            };
            const QString active = output({QStringLiteral("getactivewindow")});
            return !active.isEmpty() && output({QStringLiteral("getwindowname"), active}) == title;
        }
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString text = QString::fromUtf8(file.readAll());
        const auto last = [&text](const QString &pattern, qsizetype before = -1) {
            QRegularExpressionMatch found;
            auto matches = QRegularExpression(pattern).globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                if (before >= 0 && match.capturedStart() > before)
                    break;
                found = match;
            }
            return found;
        };
        // Object ids are used again once freed: each link is the latest before the next. An
        // object is interface@id in libwayland before 1.23, interface#id from it on (Debian 13);
        // the links compare the ids alone.
        const auto titled = last(QStringLiteral("xdg_toplevel[@#](\\d+)\\.set_title\\(\"%1\"\\)")
                                     .arg(QRegularExpression::escape(title)));
        if (!titled.hasMatch())
            return false;
        const auto toplevel = last(
            QStringLiteral("xdg_surface[@#](\\d+)\\.get_toplevel\\(new id xdg_toplevel[@#]%1\\)")
                .arg(titled.captured(1)),
            titled.capturedStart());
        if (!toplevel.hasMatch())
            return false;
        const auto surface = last(QStringLiteral("get_xdg_surface\\(new id xdg_surface[@#]%1, "
                                                 "wl_surface[@#](\\d+)\\)")
                                      .arg(toplevel.captured(1)),
                                  toplevel.capturedStart());
        const auto entered =
            last(QStringLiteral("wl_keyboard[@#]\\d+\\.enter\\(\\d+, wl_surface[@#](\\d+)"));
        const auto left = last(QStringLiteral("wl_keyboard[@#]\\d+\\.leave\\("));
        return surface.hasMatch() && entered.hasMatch() &&
               entered.captured(1) == surface.captured(1) &&
               (!left.hasMatch() || left.capturedStart() < entered.capturedStart());
    }

    static bool waitForKeyboard(const QString &title, const QString &xDisplay, const QString &log,
                                QProcess &program, int timeoutMs = 30000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs && program.state() == QProcess::Running) {
            if (windowTitled(title, xDisplay, log) && hasKeyboard(title, xDisplay, log)) {
                // The window may take a moment after its focus to take keys.
                QThread::msleep(300);
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // Opens "Datei" with Alt+D and picks the item by its letter. On Wayland the menu is a popup,
    // which Weston shows only when it comes after the latest key event: Alt and D are held
    // until the popup is there (a user's fingers are that slow), and a menu refused is asked
    // for again.
    static bool fileMenuCommand(const DesktopSession &desktop, const QString &letter, bool onX,
                                const QString &log)
    {
        if (onX) {
            desktop.keys({QStringLiteral("alt+d"), letter});
            return true;
        }
        const QRegularExpression shown(
            QStringLiteral("^\\[[^\\]]*\\] (\\{[^}]*\\} )?xdg_popup[@#]\\d+\\.configure\\("),
            QRegularExpression::MultilineOption);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const qint64 before = QFileInfo(log).size();
            desktop.tool(QStringLiteral("xdotool"),
                         {QStringLiteral("keydown"), QStringLiteral("alt")});
            desktop.tool(QStringLiteral("xdotool"),
                         {QStringLiteral("keydown"), QStringLiteral("d")});
            bool popup = false;
            QElapsedTimer waited;
            waited.start();
            while (!popup && waited.elapsed() < 5000) {
                QFile file(log);
                if (file.open(QIODevice::ReadOnly) && file.seek(before))
                    popup = QString::fromUtf8(file.readAll()).contains(shown);
                if (!popup)
                    QThread::msleep(50);
            }
            desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("d")});
            desktop.tool(QStringLiteral("xdotool"),
                         {QStringLiteral("keyup"), QStringLiteral("alt")});
            if (popup) {
                desktop.keys({letter});
                return true;
            }
            desktop.keys({QStringLiteral("Escape")});
        }
        return false;
    }

    // Pixels of the screen that are not the black desktop.
    static int shownPixels(const DesktopSession &desktop)
    {
        const QImage screen = desktop.screenshot();
        int shown = 0;
        for (int y = 0; y < screen.height(); y += 4)
            for (int x = 0; x < screen.width(); x += 4)
                shown += qGray(screen.pixel(x, y)) > 64;
        return shown * 16;
    }

private slots:
    // Weston as the issue's tests run it, headless: no screen and no keyboard, so only the
    // start on the right window system and the window's coming are seen.
    void startsOnHeadlessWeston_data()
    {
        QTest::addColumn<bool>("xwayland");
        QTest::addColumn<QString>("expectedPlatform");
        QTest::newRow("XWayland beside Wayland") << true << "xcb";
        QTest::newRow("Wayland without X") << false << "wayland-generic";
    }
    void startsOnHeadlessWeston()
    {
        QFETCH(bool, xwayland);
        QFETCH(QString, expectedPlatform);
        Compositor compositor;
        QVERIFY2(compositor.start(nullptr, xwayland), qPrintable(compositor.error));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess program;
        const QString log = home.filePath(QStringLiteral("program.log"));
        startProgram(program, compositor, QString(), home.path(), log);
        QVERIFY(program.waitForStarted(5000));
        const auto stopProgram = qScopeGuard([&program] { DesktopSession::stop(program); });
        const QString xDisplay = xwayland ? compositor.xDisplay : QString();
        // On Wayland, shown is the surface Weston configured and the program answered.
        QTRY_VERIFY_WITH_TIMEOUT(windowTitled(QStringLiteral("Quillora (V0.9)"), xDisplay, log) &&
                                     (xwayland || logHas(log, "ack_configure(")),
                                 30000);
        QCOMPARE(loadedPlatform(program.processId()), expectedPlatform);
        QCOMPARE(program.state(), QProcess::Running);
    }

    void typesSavesAndEnds_data()
    {
        QTest::addColumn<bool>("xwayland");
        QTest::addColumn<QString>("userPlatform");
        QTest::addColumn<QString>("expectedPlatform");
        QTest::newRow("XWayland beside Wayland") << true << QString() << "xcb";
        QTest::newRow("Wayland without X") << false << QString() << "wayland-generic";
        QTest::newRow("user's wayland beside XWayland") << true << "wayland"
                                                        << "wayland-generic";
    }
    void typesSavesAndEnds()
    {
        QFETCH(bool, xwayland);
        QFETCH(QString, userPlatform);
        QFETCH(QString, expectedPlatform);
        const bool onX = expectedPlatform == QLatin1String("xcb");

        DesktopSession desktop;
        QVERIFY2(desktop.start(false), qPrintable(desktop.error()));
        Compositor compositor;
        QVERIFY2(compositor.start(&desktop, xwayland), qPrintable(compositor.error));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess program;
        const QString log = home.filePath(QStringLiteral("program.log"));
        startProgram(program, compositor, userPlatform, home.path(), log);
        QVERIFY(program.waitForStarted(5000));
        const auto stopProgram = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                desktop.keepScreenshot(xwayland ? "wayland_xwayland" : "wayland_native");
                QFile::remove(QDir::temp().filePath(QStringLiteral("quillora_e2e_wayland.log")));
                QFile::copy(log, QDir::temp().filePath(QStringLiteral("quillora_e2e_wayland.log")));
            }
            DesktopSession::stop(program);
        });
        const QString xDisplay = onX ? compositor.xDisplay : QString();

        QVERIFY2(waitForKeyboard(QStringLiteral("Quillora (V0.9)"), xDisplay, log, program),
                 "the main window did not come");
        QCOMPARE(loadedPlatform(program.processId()), expectedPlatform);
        // The window is on the compositor's screen, not only announced.
        QTRY_VERIFY_WITH_TIMEOUT(shownPixels(desktop) > 200 * 200, 20000);

        // The pointer over Weston's window gives it the Xvfb display's keyboard.
        desktop.tool(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("900")});
        desktop.type(QStringLiteral("Hallo Wayland"));
        QVERIFY(fileMenuCommand(desktop, QStringLiteral("u"), onX, log));
        const bool dialog =
            waitForKeyboard(QStringLiteral("Speichern unter"), xDisplay, log, program);
        QVERIFY2(dialog, "no save dialog");
        const QString brief = home.filePath(QStringLiteral("brief"));
        desktop.type(brief);
        desktop.keys({QStringLiteral("Return")});
        QFile saved(brief + QStringLiteral(".txt"));
        QTRY_VERIFY_WITH_TIMEOUT(saved.exists() && saved.size() == 13, 20000);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("Hallo Wayland"));

        // Nothing is unsaved: "Beenden" ends the program at once.
        QVERIFY2(waitForKeyboard(QStringLiteral("Quillora (V0.9)"), xDisplay, log, program),
                 "the main window did not take the keyboard back");
        QVERIFY(fileMenuCommand(desktop, QStringLiteral("b"), onX, log));
        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "tst_wayland_e2e.moc"
