/*
 * Asks before the window closes or the session ends, through one callback. A yes already given is
 * kept in answered_, so the close event that follows does not ask again.
 */
#include "platform/app/ClosePrompt.h"

#include "platform/app/Application.h"

#include <QCloseEvent>
#include <QSessionManager>
#include <QWidget>

ClosePrompt::ClosePrompt(QWidget *window, std::function<bool()> mayClose)
    : QObject(window), window_(window), mayClose_(std::move(mayClose))
{
    window->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &ClosePrompt::commitData);
}

bool ClosePrompt::ask()
{
    // Stays false when the callback throws, so a failure keeps the window open.
    bool mayClose = false;
    Application::dispatch([&] { mayClose = mayClose_(); });
    return mayClose;
}

// For callers that have already settled the question.
bool ClosePrompt::closeAsked()
{
    answered_ = true;
    const bool closed = window_->close();
    answered_ = false;
    return closed;
}

bool ClosePrompt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::Close)
        return false;
    const bool mayClose = answered_ || ask();
    // An answer serves one close event; the next one asks again.
    answered_ = false;
    if (mayClose)
        return false;
    event->ignore();
    return true;
}

void ClosePrompt::commitData(QSessionManager &manager)
{
    if (!manager.allowsInteraction())
        return;
    const bool mayEnd = ask();
    manager.release();
    if (mayEnd)
        answered_ = true;
    else
        manager.cancel();
}
