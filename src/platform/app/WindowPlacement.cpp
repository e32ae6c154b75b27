#include "platform/app/WindowPlacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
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

bool framedAfterShowing()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

class PlaceWhenShown : public QObject {
public:
    PlaceWhenShown(QWidget *window, std::function<void(QWidget *)> place)
        : QObject(window), window_(window), place_(std::move(place))
    {
        setObjectName(QStringLiteral("placeWhenShown"));
        window->installEventFilter(this);
        watch_.setInterval(50);
        connect(&watch_, &QTimer::timeout, this, &PlaceWhenShown::look);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // On X11 the window manager frames the window only once it is mapped: until then
            // the window's place is its client's, whatever frame Qt may know of already. Other
            // platforms frame it as it is shown.
            placedWithFrame_ = framedAfterShowing() ? QSize(0, 0) : frameOf(window_);
            place_(window_);
            // The frame's size may reach Qt with no event to the window: look again for a
            // short while.
            if (framedAfterShowing()) {
                settling_.start();
                watch_.start();
            }
            break;
        case QEvent::ActivationChange:
        case QEvent::Move:
        case QEvent::Resize:
            placeAgainIfFramed();
            break;
        case QEvent::Hide:
            // Placed for one showing: a window shown again comes back where it was left.
            watch_.stop();
            window_->removeEventFilter(this);
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The frame becomes known when the window manager reparents the window, which may come
    // before or after it activates the window, and Qt may read it in steps: the window is placed
    // again whenever the frame it knows has changed. A move by the user leaves the frame alone.
    void placeAgainIfFramed()
    {
        if (window_->isVisible() && frameOf(window_) != placedWithFrame_) {
            placedWithFrame_ = frameOf(window_);
            place_(window_);
            settling_.restart();
        }
    }

    void look()
    {
        placeAgainIfFramed();
        // A busy window manager may frame the window seconds after it is shown; once framed,
        // the frame settles soon.
        if (settling_.elapsed() > (placedWithFrame_.isNull() ? kUnframedMs : kSettlingMs))
            watch_.stop();
    }

    static constexpr qint64 kSettlingMs = 3000;
    static constexpr qint64 kUnframedMs = 30000;

    QWidget *window_;
    std::function<void(QWidget *)> place_;
    // The frame that the last placement counted with.
    QSize placedWithFrame_;
    QTimer watch_;
    QElapsedTimer settling_;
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
