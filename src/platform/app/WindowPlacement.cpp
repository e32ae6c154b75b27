#include "platform/app/WindowPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The frame around the window as Qt knows it; nothing while Qt's idea of it is not settled (a
// frame never makes the window smaller).
QMargins qtFrameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return {};
    return frame;
}

QSize sizeOf(const QMargins &frame)
{
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

xcb_connection_t *xcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

// The frame the window manager states on the window (left, right, top, bottom), if any.
std::optional<QMargins> statedFrameExtents(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t atom = frameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> extents;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        const auto *value = static_cast<const quint32 *>(xcb_get_property_value(reply));
        extents = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }
    std::free(reply);
    return extents;
}

// Whether a native event tells that the window manager changed the frame it states on the
// window.
bool changesFrameExtents(const QByteArray &eventType, void *message, xcb_window_t window)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = static_cast<const xcb_property_notify_event_t *>(message);
    xcb_connection_t *connection = xcbConnection();
    return property->window == window && connection &&
           property->atom == frameExtentsAtom(connection);
}

// Places a window for one showing: when it is shown and whenever the frame it has differs from
// the one its last placement counted with. The frame is stated by the window manager on its
// own time, before or after it activates the window, seconds later on a busy desktop, and Qt
// may learn of it in steps or not at all; each step places the window again.
class PlaceWhenShown : public QObject, public QAbstractNativeEventFilter {
public:
    PlaceWhenShown(QWidget *window, std::function<void(QWidget *)> place)
        : QObject(window), window_(window), place_(std::move(place))
    {
        setObjectName(QStringLiteral("placeWhenShown"));
        window->installEventFilter(this);
    }

    ~PlaceWhenShown() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            placedWithFrame_ = frameMargins(window_);
            place_(window_);
            if (xcbConnection()) {
                nativeWindow_ = xcb_window_t(window_->winId());
                qApp->installNativeEventFilter(this);
            }
            break;
        case QEvent::ActivationChange:
        case QEvent::Move:
        case QEvent::Resize:
            placeAgainIfFrameChanged();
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

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Placed once the event is handled, outside of Qt's reading of the window's events.
        if (changesFrameExtents(eventType, message, nativeWindow_))
            QMetaObject::invokeMethod(
                this, [this] { placeAgainIfFrameChanged(); }, Qt::QueuedConnection);
        return false;
    }

private:
    // A move by the user leaves the frame alone.
    void placeAgainIfFrameChanged()
    {
        if (!window_->isVisible())
            return;
        const QMargins frame = frameMargins(window_);
        if (frame != placedWithFrame_) {
            placedWithFrame_ = frame;
            place_(window_);
        }
    }

    QWidget *window_;
    std::function<void(QWidget *)> place_;
    xcb_window_t nativeWindow_ = XCB_WINDOW_NONE;
    // The frame that the last placement counted with.
    QMargins placedWithFrame_;
};

} // namespace

QPoint centredPosition(const QRect &area, const QSize &outerSize, int verticalShare)
{
    return {area.left() + (area.width() - outerSize.width()) / 2,
            area.top() + (area.height() - outerSize.height()) / verticalShare};
}

QMargins frameMargins(QWidget *window)
{
    // Some platforms know the frame as soon as the window exists.
    const WId id = window->winId();
    if (xcb_connection_t *connection = xcbConnection()) {
        if (const std::optional<QMargins> stated = statedFrameExtents(connection, xcb_window_t(id)))
            return *stated;
        // A window manager that states no frame: what Qt found in the window tree.
    }
    return qtFrameOf(window);
}

QSize outerSize(QWidget *window, const QWidget *reference)
{
    QMargins frame = frameMargins(window);
    if (frame.isNull() && reference && reference != window)
        frame = frameMargins(const_cast<QWidget *>(reference));
    return window->geometry().size() + sizeOf(frame);
}

void moveFrameTo(QWidget *window, QPoint position, const QWidget *reference)
{
    QMargins frame = frameMargins(window);
    if (frame.isNull() && reference && reference != window)
        frame = frameMargins(const_cast<QWidget *>(reference));
    // The client's own place: on X11 the window manager keeps the client where it is and frames
    // it around (Qt asks for static gravity), whatever Qt knows of the frame meanwhile.
    window->setGeometry(QRect(position + QPoint(frame.left(), frame.top()), window->size()));
}

void placeWhenShown(QWidget *window, std::function<void(QWidget *)> place)
{
    // Found by its name alone: the class has no meta-object of its own to be looked up by.
    delete window->findChild<QObject *>(QStringLiteral("placeWhenShown"),
                                        Qt::FindDirectChildrenOnly);
    new PlaceWhenShown(window, std::move(place));
}

void placeMainWindow(QWidget *window, const QSize &outer)
{
    const QSize frame = sizeOf(frameMargins(window));
    window->resize(outer - frame);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QPoint centred = centredPosition(area, outer, 2);
    moveFrameTo(window, {std::max(area.left(), centred.x()), std::max(area.top(), centred.y())});
}
