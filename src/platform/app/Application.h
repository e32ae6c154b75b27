#pragma once
// The application object: the title derived from the program file, the icon, and the dispatcher
// that runs every handler and shows a failure that leaves it in the failure box.
#include "platform/app/RunFolder.h"
#include <QAction>

#include <QApplication>
#include <functional>
#include <type_traits>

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

    // Binds a component's notification to a handler that runs through the dispatcher. The
    // handler takes the notification's arguments, or none; a menu item that is disabled runs
    // nothing, however it was reached.
    template <typename Component, typename Sender, typename... Arguments, typename Handler>
    static void bind(Component *component, void (Sender::*signal)(Arguments...), QObject *context,
                     Handler handler)
    {
        QObject::connect(component, signal, context, [component, handler](Arguments... arguments) {
            if constexpr (std::is_base_of_v<QAction, Component>) {
                if (!component->isEnabled())
                    return;
            } else {
                (void)component;
            }
            dispatch([&] {
                if constexpr (std::is_invocable_v<Handler, Arguments...>)
                    handler(arguments...);
                else
                    handler();
            });
        });
    }

private:
    // Qt's dialogs keep a history in the user's settings; the program keeps nothing between
    // runs, so their settings go to a folder that lives as long as the run.
    RunFolder settings_;
};
