// The end of the session asked by a session manager over XSMP, on a real X server, while long
// work runs: Qt reads the request only once the work has ended, and the program's answer (the
// unsaved-changes prompt) comes after it. The test's own window is the program's.
#include "platform/app/ClosePrompt.h"
#include "platform/app/LongWork.h"
#include "support/DesktopSession.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

#include <atomic>

namespace {

QProcess *sessionManager = nullptr;
QByteArray told;

// Whether the session manager has told this so far, waiting up to waitMs for more. Its
// process was started before the application, whose event loop thus never reads it.
bool hasTold(const QByteArray &what, int waitMs = 0)
{
    if (!told.contains(what + '\n')) {
        sessionManager->waitForReadyRead(waitMs);
        told += sessionManager->readAllStandardOutput();
    }
    return told.contains(what + '\n');
}

// Waits until the session manager has told this, handling events meanwhile.
bool waitForTold(const QByteArray &what, int timeoutMs = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!hasTold(what, 10) && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents();
    return hasTold(what);
}

} // namespace

class SessionEndE2eTest : public QObject {
    Q_OBJECT
private slots:
    void requestDuringWorkIsAnsweredAfterIt()
    {
        QVERIFY2(waitForTold("registered"), told.constData());
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
        bool working = false;
        int asked = 0;
        bool askedWhileWorking = false;
        ClosePrompt prompt(&window, [&] {
            ++asked;
            askedWhileWorking = working;
            return true;
        });
        {
            LongWork work(&window, QStringLiteral("Arbeit läuft …"));
            working = true;
            std::atomic<bool> stop = false;
            int roundsSinceSent = -1;
            sessionManager->write("end\n");
            sessionManager->waitForBytesWritten(5000);
            work.aside(
                [&] {
                    while (!stop)
                        QThread::msleep(5);
                },
                [&] {
                    // Each round handles the pending events: some rounds after the request was
                    // sent it is in this program's socket, and would have been read.
                    if (roundsSinceSent < 0 && hasTold("sent"))
                        roundsSinceSent = 0;
                    else if (roundsSinceSent >= 0 && ++roundsSinceSent == 20)
                        stop = true;
                    return 0;
                });
            working = false;
            QCOMPARE(asked, 0);
        }
        QVERIFY2(waitForTold("done ok=1"), told.constData());
        QCOMPARE(asked, 1);
        QVERIFY(!askedWhileWorking);
        QVERIFY2(told.contains("interact-request\n"), told.constData());
    }
};

int main(int argc, char **argv)
{
    DesktopSession session;
    if (!session.start(false)) {
        qWarning("%s", qPrintable(session.error()));
        return 1;
    }
    QTemporaryDir folder;
    const QString ids = folder.filePath(QStringLiteral("ids"));
    QProcess manager;
    DesktopSession::dieWithParent(manager);
    manager.start(QStringLiteral(QUILLORA_SESSION_MANAGER), {ids});
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(ids) && manager.state() != QProcess::NotRunning &&
           waited.elapsed() < 30000)
        QThread::msleep(10);
    QFile idsFile(ids);
    if (!idsFile.open(QIODevice::ReadOnly)) {
        qWarning("the session manager did not start: %s", manager.readAllStandardError().data());
        return 1;
    }
    qputenv("SESSION_MANAGER", idsFile.readAll());
    qputenv("DISPLAY", session.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    sessionManager = &manager;
    int result = 0;
    {
        QApplication application(argc, argv);
        SessionEndE2eTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    // Once the application has left the session.
    manager.closeWriteChannel();
    manager.waitForFinished(3000);
    return result;
}

#include "tst_sessionend_e2e.moc"
