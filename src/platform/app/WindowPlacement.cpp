#include "platform/app/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// The frame around the window as Qt knows it; nothing while Qt's idea of it is not settled (a
// frame never makes the window smaller).
QSize frameOf(const QWidget *window)
{
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    return frame.width() < 0 || frame.height() < 0 ? QSize(0, 0) : frame;
}

bool isFramed(const QWidget *window)
{
    return !frameOf(window).isNull();
}

class PlaceWhenShown : public QObject {
public:
    PlaceWhenShown(QWidget *window, std::function<void(QWidget *)> place)
        : QObject(window), window_(window), place_(std::move(place))
    {
        setObjectName(QStringLiteral("placeWhenShown"));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            framedPlaced_ = isFramed(window_);
            place_(window_);
            break;
        case QEvent::ActivationChange:
        case QEvent::Move:
        case QEvent::Resize:
            // The frame becomes known when the window manager reparents the window, which may
            // come before or after it activates the window.
            if (!framedPlaced_ && window_->isVisible() && isFramed(window_)) {
                framedPlaced_ = true;
                place_(window_);
            }
            break;
        case QEvent::Hide:
            // Placed for one showing: a window shown again comes back where it was left.
            window_->removeEventFilter(this);
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *window_;
    std::function<void(QWidget *)> place_;
    bool framedPlaced_ = false;
};

} // namespace

QPoint centredPosition(const QRect &area, const QSize &outerSize, int verticalShare)
{
    return {area.left() + (area.width() - outerSize.width()) / 2,
            area.top() + (area.height() - outerSize.height()) / verticalShare};
}

QSize outerSize(QWidget *window, const QWidget *reference)
{
    // Some platforms know the frame as soon as the window exists.
    window->winId();
    QSize outer = window->geometry().size() + frameOf(window);
    if (!isFramed(window) && reference && reference != window)
        outer += frameOf(reference);
    return outer;
}

void placeWhenShown(QWidget *window, std::function<void(QWidget *)> place)
{
    delete window->findChild<PlaceWhenShown *>(QStringLiteral("placeWhenShown"),
                                               Qt::FindDirectChildrenOnly);
    new PlaceWhenShown(window, std::move(place));
}

void placeMainWindow(QWidget *window, const QSize &outer)
{
    window->resize(outer - frameOf(window));
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QPoint centred = centredPosition(area, outer, 2);
    window->move(std::max(area.left(), centred.x()), std::max(area.top(), centred.y()));
}
