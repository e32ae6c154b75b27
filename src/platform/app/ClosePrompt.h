#pragma once
// Asks before a window closes, whichever way it is closed (the close box, Alt+F4, the taskbar, a
// command), and at the end of the desktop session when the session lets the program ask.
#include <QObject>
#include <functional>

class QSessionManager;
class QWidget;

class ClosePrompt : public QObject {
public:
    // `mayClose` asks the user; it runs through the dispatcher and answers whether to close.
    ClosePrompt(QWidget *window, std::function<bool()> mayClose);

    // Closes the window without asking again, for a command that has asked already; false when
    // the window stays open.
    bool closeAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ask();
    void commitData(QSessionManager &manager);

    QWidget *window_;
    std::function<bool()> mayClose_;
    // The user has allowed the close that follows.
    bool answered_ = false;
};
