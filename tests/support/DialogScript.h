#pragma once
// Answers the modal dialogs a test brings up, in the order they come up.
//
// While any script is alive, a watchdog looks at the active modal dialog every few
// milliseconds and offers it to the next step of the oldest script that still has steps. A
// modal dialog that no step takes (none scripted, or another kind than the next step expects,
// or one a step left open) is closed after a short grace and fails the running test, so a
// dialog the test did not foresee ends the test's wait instead of hanging it.
#include "platform/dialogs/MessageDialog.h"
#include "platform/qtinternals/QtInternals.h"
#include "support/ShownText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

class DialogScript {
public:
    // Where the script was made names the test in the failures the script reports. The
    // builtins, unlike std::source_location, are there in clang 14 too.
    explicit DialogScript(const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : where_{file, line}, unscriptedAtStart_(watchdog().unscripted)
    {
        Watchdog &dog = watchdog();
        dog.scripts.push_back(this);
        if (!dog.timer) {
            dog.timer = new QTimer(qApp);
            dog.timer->setInterval(5);
            QObject::connect(dog.timer, &QTimer::timeout, [] { tick(); });
        }
        dog.timer->start();
    }
    ~DialogScript()
    {
        Watchdog &dog = watchdog();
        dog.scripts.erase(std::find(dog.scripts.begin(), dog.scripts.end(), this));
        if (dog.scripts.empty() && dog.timer)
            dog.timer->stop();
        if (!steps_.empty() && !QTest::currentTestFailed())
            fail("scripted dialog never came up: " + steps_.front().what);
    }
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    // The next file dialog: type the name (relative to the dialog's folder or absolute), pick
    // the 1-based file type (0 keeps it) and confirm; an empty name cancels.
    DialogScript &fileDialog(const QString &name, int fileType = 0)
    {
        return on<QFileDialog>(
            [=, this](QFileDialog *dialog) {
                seenDirectory = dialog->directory().absolutePath();
                seenName = qtinternals::fileDialogNameField(*dialog)->text();
                seenType = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))
                               ->currentIndex() +
                           1;
                if (name.isEmpty()) {
                    dialog->reject();
                    return;
                }
                if (fileType > 0)
                    dialog->selectNameFilter(dialog->nameFilters().at(fileType - 1));
                // A user typing a name leaves no file selected in the lists; the dialog does
                // that itself only while the name field has the focus.
                for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
                    if (view->selectionModel())
                        view->selectionModel()->clearSelection();
                qtinternals::fileDialogNameField(*dialog)->setText(name);
                QMetaObject::invokeMethod(dialog, "accept");
            },
            "file dialog " + name);
    }

    // The next message dialog: record its text and press the answer's button.
    DialogScript &message(MessageButton answer)
    {
        return on<MessageDialog>(
            [=, this](MessageDialog *dialog) {
                messages << dialog->textLabel()->text();
                if (QPushButton *button = dialog->button(answer))
                    button->click();
                else
                    refuse(dialog, "the message dialog offers no such answer");
            },
            QStringLiteral("message dialog"));
    }

    // The next failure box or question box: record its text as shown and press its first button
    // (or the button with the given text).
    DialogScript &box(const QString &buttonText = QString())
    {
        return on<QMessageBox>(
            [=, this](QMessageBox *box) {
                boxes << shownText(box->text(), box->textFormat());
                for (QAbstractButton *button : box->buttons())
                    if (buttonText.isEmpty() || button->text().remove(u'&') == buttonText) {
                        button->click();
                        return;
                    }
                refuse(box, "the box has no button " + buttonText);
            },
            "box " + buttonText);
    }

    // The next modal dialog, which must be a Dialog, is handed to answer, which closes it. While
    // answer runs, the watchdog leaves that dialog alone (answer may wait for it), and a dialog
    // that answer brings up goes to the following step.
    template <typename Dialog, typename Answer>
    DialogScript &on(Answer answer, const QString &what = QString())
    {
        steps_.push_back(
            {[](QWidget *modal) { return qobject_cast<Dialog *>(modal) != nullptr; },
             [answer](QWidget *modal) { answer(qobject_cast<Dialog *>(modal)); },
             what.isEmpty() ? QString::fromLatin1(Dialog::staticMetaObject.className()) : what});
        return *this;
    }

    // Every scripted dialog came up and was answered, and no other one came up meanwhile.
    bool done() const { return steps_.empty() && watchdog().unscripted == unscriptedAtStart_; }

    QStringList messages;
    QStringList boxes;
    QString seenDirectory;
    QString seenName;
    int seenType = 0;

private:
    struct Step {
        std::function<bool(QWidget *)> accepts;
        std::function<void(QWidget *)> answer;
        QString what;
    };

    struct Watchdog {
        std::vector<DialogScript *> scripts;
        QPointer<QTimer> timer;
        std::vector<QWidget *> inHand;
        QPointer<QWidget> waiting;
        QElapsedTimer waitingSince;
        int unscripted = 0;
    };

    // How long an unexpected dialog may stay up: a button pressed by its access key closes the
    // dialog a moment later, not at once.
    static constexpr int kGraceMs = 500;

    static Watchdog &watchdog()
    {
        static Watchdog dog;
        return dog;
    }

    static QString describe(QWidget *modal)
    {
        QString text;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            text = box->text();
        else if (auto *dialog = qobject_cast<MessageDialog *>(modal))
            text = dialog->textLabel()->text();
        QString description =
            QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
        if (!text.isEmpty())
            description += QStringLiteral(": ") + text;
        return description;
    }

    void fail(const QString &why) const { QTest::qFail(qPrintable(why), where_.file, where_.line); }

    // A dialog the step cannot answer as scripted fails the test and is closed.
    void refuse(QDialog *dialog, const QString &why) const
    {
        ++watchdog().unscripted;
        fail(why + ": " + describe(dialog));
        dialog->reject();
    }

    static void tick()
    {
        Watchdog &dog = watchdog();
        QWidget *modal = QApplication::activeModalWidget();
        // Progress asks nothing and closes by itself.
        if (qobject_cast<QProgressDialog *>(modal))
            return;
        if (!modal || !modal->isVisible() ||
            std::find(dog.inHand.begin(), dog.inHand.end(), modal) != dog.inHand.end()) {
            dog.waiting = nullptr;
            return;
        }
        DialogScript *expecting = nullptr;
        for (DialogScript *script : dog.scripts)
            if (!script->steps_.empty()) {
                expecting = script;
                break;
            }
        if (expecting && expecting->steps_.front().accepts(modal)) {
            // The step leaves the queue before it runs, so that a dialog it brings up goes to
            // the next one; it runs from a timer of its own, as Qt does not fire the
            // watchdog's timer again while its handler runs.
            std::function<void(QWidget *)> answer = std::move(expecting->steps_.front().answer);
            expecting->steps_.pop_front();
            dog.waiting = nullptr;
            dog.inHand.push_back(modal);
            QTimer::singleShot(0, qApp, [answer, modal, alive = QPointer<QWidget>(modal)] {
                Watchdog &dog = watchdog();
                if (alive) {
                    answer(modal);
                } else {
                    ++dog.unscripted;
                    QTest::qFail("a dialog closed before its scripted step ran", __FILE__,
                                 __LINE__);
                }
                dog.inHand.erase(std::find(dog.inHand.begin(), dog.inHand.end(), modal));
            });
            return;
        }
        if (dog.waiting != modal) {
            dog.waiting = modal;
            dog.waitingSince.start();
            return;
        }
        if (dog.waitingSince.elapsed() < kGraceMs)
            return;
        dog.waiting = nullptr;
        ++dog.unscripted;
        const DialogScript *reporter = expecting ? expecting : dog.scripts.back();
        reporter->fail(
            "unscripted modal dialog closed: " + describe(modal) +
            (expecting ? " (expected " + expecting->steps_.front().what + ")" : QString()));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        if (modal->isVisible())
            modal->hide();
    }

    struct Where {
        const char *file;
        int line;
    } where_;
    int unscriptedAtStart_;
    std::deque<Step> steps_;
};
