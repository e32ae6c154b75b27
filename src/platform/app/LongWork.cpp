#include "platform/app/LongWork.h"

#include "platform/qtinternals/QtInternals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

constexpr double kBusyCursorAfter = 0.5;
constexpr double kDialogAfter = 1.0;
constexpr qint64 kExposeWait = 500; // ms

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// A window shown just before a blocking step would stay an empty frame all through it: on X11 it
// can be painted only once the server has mapped and exposed it, some round trips later.
void paintNow(QWidget *window)
{
    QElapsedTimer waited;
    waited.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) &&
           waited.elapsed() < kExposeWait) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    window->repaint();
    QCoreApplication::processEvents();
}

} // namespace

LongWork::LongWork(QWidget *window, QString caption, Input input)
    : window_(window), focus_(QApplication::focusWidget()), caption_(std::move(caption)),
      dropInput_(input == Input::Dropped)
{
    clock_.start();
    qApp->installEventFilter(this);
}

LongWork::~LongWork()
{
    // The work goes on where it was begun: the control that had the keyboard focus. Work may
    // begin while no window of ours is active (a menu has just closed and the activation has not
    // come back yet): then the window's own focus control.
    QWidget *back = focus_ ? focus_.data() : window_ ? window_->focusWidget() : nullptr;
    if (!back)
        back = window_;
    if (dialog_) {
        delete std::exchange(dialog_, nullptr);
        // The dialog took the activation: it comes back, also where no window manager hands
        // it out after the dialog.
        if (back) {
            back->activateWindow();
            QCoreApplication::processEvents();
            back->setFocus();
        }
    }
    // Events taken while the work ran may have brought an activation that was queued before it
    // began, such as that of a menu which closed as it began: a window that is no longer shown
    // cannot stay the active one, with nothing to take the keys.
    if (eventsTaken_ && back) {
        if (QWidget *active = QApplication::activeWindow(); active && !active->isVisible()) {
            // Qt's own state, at once: asking the window manager would leave the keys with the
            // hidden window until it answers. Deprecated for that reason since Qt 6.5, and kept.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            QApplication::setActiveWindow(back->window());
            QT_WARNING_POP
            back->setFocus();
        }
    }
    qApp->removeEventFilter(this);
    // A request that came meanwhile is read now, or by the work around this one when it ends.
    for (const QPointer<QSocketNotifier> &notifier : std::as_const(heldRequests_))
        if (notifier)
            notifier->setEnabled(true);
    if (busyCursor_)
        QApplication::restoreOverrideCursor();
}

bool LongWork::eventFilter(QObject *watched, QEvent *event)
{
    // Escape would close the dialog and leave the work running: it cancels the work where the
    // dialog offers that, and does nothing otherwise.
    if (dialog_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        (watched == dialog_ || dialog_->isAncestorOf(static_cast<QWidget *>(watched)))) {
        if (cancellable_)
            cancelled_ = true;
        return true;
    }
    // Closing the dialog (the window manager's close box or keys) would cancel the work as well.
    if (dialog_ && watched == dialog_ && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::SockAct && qtinternals::isSessionManagerNotifier(watched)) {
        auto *notifier = static_cast<QSocketNotifier *>(watched);
        notifier->setEnabled(false);
        heldRequests_ << notifier;
        return true;
    }
    // Closing is asked of a window by the system as well; it waits like every other input.
    if (dropInput_ && isInput(event->type()) &&
        (event->type() != QEvent::Close || event->spontaneous()) &&
        (!asking_ || aimsAtWorkWindow(watched)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool LongWork::aimsAtWorkWindow(QObject *watched) const
{
    const QWidget *work = window_ ? window_->window() : nullptr;
    if (!work)
        return false;
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == work;
    return watched->isWindowType() && watched == work->windowHandle();
}

bool LongWork::pausedFor(const std::function<bool()> &question)
{
    struct Pause {
        LongWork &work;
        explicit Pause(LongWork &w) : work(w)
        {
            work.asking_ = true;
            if (work.dialog_)
                work.dialog_->hide();
            if (work.busyCursor_)
                QApplication::restoreOverrideCursor();
        }
        ~Pause()
        {
            work.asking_ = false;
            if (work.busyCursor_)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            if (work.dialog_)
                work.dialog_->show();
        }
    } pause(*this);
    eventsTaken_ = true;
    return question();
}

void LongWork::showDue(double aheadSeconds)
{
    const double seconds = double(clock_.nsecsElapsed()) / 1e9 + aheadSeconds;
    bool shown = false;
    if (!busyCursor_ && seconds >= kBusyCursorAfter) {
        busyCursor_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        shown = true;
    }
    if (!dialog_ && !caption_.isEmpty() && seconds >= kDialogAfter) {
        dialog_ = new QProgressDialog(caption_, QString(), 0, 100, window_);
        dialog_->setWindowModality(Qt::ApplicationModal);
        if (cancellable_) {
            dialog_->setCancelButtonText(QStringLiteral("Abbrechen"));
            // A key typed by someone who thinks they are back in the editor must not stop the
            // work: the button never takes the keyboard focus nor Enter, only a click does; and
            // Escape (the filter below).
            for (QPushButton *button : dialog_->findChildren<QPushButton *>()) {
                button->setFocusPolicy(Qt::NoFocus);
                button->setAutoDefault(false);
                button->setDefault(false);
            }
            connect(dialog_, &QProgressDialog::canceled, this, [this] { cancelled_ = true; });
        } else {
            dialog_->setCancelButton(nullptr);
        }
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setValue(percent_);
        dialog_->show();
        paintNow(dialog_);
        shown = true;
    }
    if (dialog_)
        dialog_->setValue(percent_);
    if (shown) {
        QCoreApplication::processEvents();
        eventsTaken_ = true;
    }
}

void LongWork::advance(int percent)
{
    percent_ = std::max(percent_, percent);
    showDue(0);
}

void LongWork::beforeBlockingStep(double seconds, int percent)
{
    percent_ = std::max(percent_, percent);
    showDue(seconds);
}

void LongWork::waitFor(const std::function<bool(int)> &done, const std::function<int()> &percent)
{
    // A short piece of work ends before anything needs showing.
    while (!done(20)) {
        advance(percent());
        // Input is held back by the filter: only painting and the like happens here.
        QCoreApplication::processEvents();
        eventsTaken_ = true;
    }
}
