// The end of the desktop session asked while long work runs: the request is read and answered
// once the work has ended, on the state the work left, and the work is not disturbed.
#include "ShownForm.h"
#include "platform/app/GermanTranslations.h"
#include "platform/app/LongWork.h"
#include "rUziriruz.h"
#include "support/DialogScript.h"

#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qsessionmanager_p.h>
#include <QtGui/qpa/qplatformsessionmanager.h>
#include <QtTest>

#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

// Stands in for the receiver of Qt's X11 session management (the xcb platform's class of this
// name), which the offscreen platform has none of: a byte on its socket is a request of the
// session manager, which Qt answers by asking the program's commitData.
class QSmSocketReceiver : public QObject {
    Q_OBJECT
public:
    QSmSocketReceiver()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_) != 0)
            qFatal("no socket pair");
        auto *notifier = new QSocketNotifier(sockets_[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            if (::read(sockets_[0], &byte, 1) == 1) {
                ++requests;
                QGuiApplicationPrivate::instance()->commitData();
            }
        });
    }
    ~QSmSocketReceiver() override
    {
        ::close(sockets_[0]);
        ::close(sockets_[1]);
    }
    // The session manager asks for the end of the session.
    void request() { QVERIFY(::write(sockets_[1], "s", 1) == 1); }

    int requests = 0;

private:
    int sockets_[2] = {-1, -1};
};

namespace {

// A session that lets the program ask the user, and records the answer.
class AskingSession : public QPlatformSessionManager {
public:
    AskingSession() : QPlatformSessionManager(QString(), QString()) {}
    bool allowsInteraction() override { return true; }
    void release() override {}
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

// Puts the asking session in place of the application's for as long as it lives.
class SessionInPlace {
public:
    SessionInPlace()
    {
        // Qt exports no type information of the private class for a checked cast; it derives
        // from QObjectPrivate alone.
        auto *manager = reinterpret_cast<QSessionManagerPrivate *>(
            QObjectPrivate::get(QGuiApplicationPrivate::instance()->session_manager));
        slot_ = &manager->platformSessionManager;
        previous_ = std::exchange(*slot_, &session);
    }
    ~SessionInPlace() { *slot_ = previous_; }
    SessionInPlace(const SessionInPlace &) = delete;
    SessionInPlace &operator=(const SessionInPlace &) = delete;

    AskingSession session;

private:
    QPlatformSessionManager **slot_ = nullptr;
    QPlatformSessionManager *previous_ = nullptr;
};

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class SessionEndTest : public ShownFormTest {
    Q_OBJECT

private slots:
    void initTestCase() { installGermanTranslations(*qApp); }

    // A save of a big file: the request comes as it begins, and is read once the file is
    // written whole and the document saved, so nothing is asked and the session may end.
    void requestDuringASaveIsAnsweredOnTheSavedDocument()
    {
        SessionInPlace place;
        QSmSocketReceiver receiver;
        QByteArray text;
        const QByteArray line = QByteArrayLiteral("Eine Zeile Text, die oft vorkommt.\r\n");
        while (text.size() < 16 * 1024 * 1024)
            text += line;
        const QString path = at(QStringLiteral("gross.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        DialogScript open;
        open.fileDialog(path);
        form->MMOeffnen->trigger();
        QVERIFY(open.done());
        QTest::keyClicks(form->RchEdtText, QStringLiteral("neu "));
        QVERIFY(form->MMSpeichern->isEnabled());

        receiver.request();
        form->MMSpeichern->trigger();
        QCOMPARE(receiver.requests, 0);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.requests, 1, 30000);
        // No prompt came up (the fixture's script fails the test on one): nothing was unsaved.
        QVERIFY(fixture->dialogs.done());
        QVERIFY(!place.session.cancelled);
        QCOMPARE(readBytes(path), "neu " + text);
    }

    // Work that the user cancels: the request is read after it, the prompt asks about the
    // document as the work left it, and "Abbrechen" there keeps the session going.
    void requestDuringCancelledWorkIsAnsweredAfterIt()
    {
        SessionInPlace place;
        QSmSocketReceiver receiver;
        QTest::keyClicks(form->RchEdtText, QStringLiteral("ungespeichert"));
        bool working = false;
        bool askedWhileWorking = true;
        DialogScript script;
        script.on<MessageDialog>(
            [&](MessageDialog *dialog) {
                askedWhileWorking = working;
                script.messages << dialog->textLabel()->text();
                dialog->button(MessageButton::Cancel)->click();
            },
            QStringLiteral("unsaved-changes prompt"));
        {
            LongWork work(form, QStringLiteral("Arbeit läuft …"));
            work.offerCancel();
            working = true;
            std::atomic<bool> stop = false;
            receiver.request();
            work.aside(
                [&] {
                    while (!stop)
                        QThread::msleep(5);
                },
                [&] {
                    // "Abbrechen" in the progress dialog once it is there; the job then stops.
                    if (auto *progress = form->findChild<QProgressDialog *>())
                        if (auto *cancel = progress->findChild<QPushButton *>())
                            cancel->click();
                    if (work.cancelled())
                        stop = true;
                    return 0;
                });
            QVERIFY(work.cancelled());
            QCOMPARE(receiver.requests, 0);
            working = false;
        }
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 30000);
        QCOMPARE(receiver.requests, 1);
        QVERIFY(!askedWhileWorking);
        QCOMPARE(script.messages, QStringList{"Möchten Sie die Datei speichern?"});
        QVERIFY(place.session.cancelled);
        QVERIFY(form->isVisible());
    }
};

QTEST_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
