#pragma once
// The application object: the title derived from the program file, the icon, and the dispatcher
// that runs every handler and shows a failure that leaves it in the failure box.
#include <QApplication>
#include <QTemporaryDir>
#include <functional>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // The title from the program file's name; the failure box's title.
    static QString title();

    // Runs a handler; a failure leaving it is shown in the failure box and the program goes on.
    static void dispatch(const std::function<void()> &handler);

    // The failure box: modal, stop icon, "OK", the period rule applied to the message.
    static void showFailure(const QString &message);

private:
    // Qt's dialogs keep a history in the user's settings; the program keeps nothing between
    // runs, so their settings go to a folder that lives as long as the run.
    QTemporaryDir settings_;
};
