#include "platform/app/IdleMenuBarFocus.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {

class IdleMenuBarFocus : public QObject {
public:
    IdleMenuBarFocus(QMenuBar *menuBar, QWidget *home)
        : QObject(menuBar), menuBar_(menuBar), home_(home)
    {
        menuBar->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != menuBar_)
            return false;
        // The window gives the menu bar the focus back when it is active again, after a
        // dialog or a closed menu. Once Qt has settled where the focus goes (its keyboard mode
        // highlights a menu before it takes the focus), an idle menu bar hands it on.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, this, [this] {
                if (idle())
                    home_->setFocus(Qt::OtherFocusReason);
            });
        return false;
    }

private:
    // Focused with no menu highlighted and none open: not moving through the menus.
    bool idle() const
    {
        return home_ && menuBar_->hasFocus() && !menuBar_->activeAction() &&
               !QApplication::activePopupWidget() && home_->isEnabled() && home_->isVisible();
    }

    QMenuBar *menuBar_;
    QPointer<QWidget> home_;
};

} // namespace

void keepFocusOffIdleMenuBar(QMenuBar *menuBar, QWidget *home)
{
    new IdleMenuBarFocus(menuBar, home);
}
