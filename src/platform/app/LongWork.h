#pragma once
// Long work of a command (opening, saving, rewrapping or printing a big text) shows itself: a
// busy cursor once it has taken about half a second, and past about a second a modal progress
// dialog with a bar, where the work has a caption for one. Unless told otherwise, the program
// takes no input from the start to the end, so that no other command can start inside this one.
// A request of the session manager (the end of the session) is read once all work has ended:
// its answer, the unsaved-changes prompt and a save, would run inside the work otherwise.
#include "platform/app/WorkSteps.h"
#include "platform/app/WorkThreads.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

class QProgressDialog;
class QSocketNotifier;
class QWidget;

class LongWork : public QObject, public WorkSteps {
public:
    // What the window does with input meanwhile. Most work drops it; printing lets it through
    // between pages, where a command that comes in is refused by the printer.
    enum class Input { Dropped, LetThrough };

    // An empty caption: the busy cursor only.
    LongWork(QWidget *window, QString caption, Input input = Input::Dropped);
    ~LongWork() override;
    LongWork(const LongWork &) = delete;
    LongWork &operator=(const LongWork &) = delete;

    // The progress dialog offers "Abbrechen"; cancelled() tells whether it was pressed.
    void offerCancel() { cancellable_ = true; }
    bool cancelled() const { return cancelled_; }

    // Shows what the time has come for, with the bar at percent.
    void advance(int percent);
    void beforeBlockingStep(double seconds, int percent) override;
    void waitFor(const std::function<bool(int)> &done,
                 const std::function<int()> &percent) override;

    // Asks the user something in the middle of the work (a modal question, on this thread)
    // and returns the answer: meanwhile the progress dialog and the busy cursor give way and
    // input reaches the question's window, though still not the work's window.
    bool pausedFor(const std::function<bool()> &question);

    // Runs job on another thread and returns its result; what it throws is thrown here. Where
    // the system gives no thread, the job runs here, the window unpainted meanwhile.
    template <typename Job>
    auto aside(Job job, const std::function<int()> &percent) -> std::invoke_result_t<Job>
    {
        using Result = std::invoke_result_t<Job>;
        QSemaphore done;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
        const auto run = [&] {
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    result.emplace(job());
            } catch (...) {
                failure = std::current_exception();
            }
            done.release();
        };
        WorkThreads thread(1); // ends first: waits for the job, which uses all of the above
        if (thread.start(run))
            waitFor([&](int milliseconds) { return done.tryAcquire(1, milliseconds); }, percent);
        else
            run();
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDue(double aheadSeconds);
    bool aimsAtWorkWindow(QObject *watched) const;

    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    QString caption_;
    bool dropInput_;
    bool asking_ = false;
    QElapsedTimer clock_;
    bool busyCursor_ = false;
    QProgressDialog *dialog_ = nullptr;
    int percent_ = 0;
    bool cancellable_ = false;
    bool cancelled_ = false;
    // Whether the work let events be handled while it ran.
    bool eventsTaken_ = false;
    // The session manager's notifiers, off until the work ends.
    QList<QPointer<QSocketNotifier>> heldRequests_;
};
