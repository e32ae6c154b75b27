/*
 * Paints the icons with QPainter onto transparent pixmaps, so that no image files are needed. Each
 * picture is a list of drawing steps handed to one helper, which sets up the pixmap and the
 * painter. The two button pictures then get a grey version for the disabled state, computed from
 * the normal one.
 */
#include "platform/app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

QPixmap drawn(int size, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(size, size);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

// The disabled image: the same shape in grey.
QPixmap greyed(const QPixmap &source)
{
    // The loop below reads and writes each pixel as a QRgb, which needs this format; its colours
    // are not multiplied by alpha.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes the brightness into 128 to 213: black gives 128, white 128 + 255 / 3 = 213.
            // The alpha is kept, so the smoothed edges stay smooth.
            const int grey = 128 + qGray(line[x]) / 3;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

QIcon withDisabled(const QPixmap &normal)
{
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    // Without a pixmap of its own for this state, Qt would derive a disabled look itself.
    icon.addPixmap(greyed(normal), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon appIcon()
{
    return QIcon(drawn(32, [](QPainter &p) {
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        // A pen one pixel wide lies centred on the path, so coordinates ending in .5 fill whole
        // pixels instead of blurring over two.
        p.drawRect(QRectF(5.5, 2.5, 19, 27));
        p.setPen(QPen(QColor(0, 0, 128), 1.5));
        // Five lines, at 8, 12, 16, 20 and 24; the last two end at 16 to leave room for the
        // quill's tip at (17, 24).
        for (int y = 8; y <= 24; y += 4)
            p.drawLine(QPointF(8, y), QPointF(y < 20 ? 21 : 16, y));
        QPainterPath quill;
        quill.moveTo(30, 1);
        quill.cubicTo(22, 6, 18, 16, 17, 24);
        quill.cubicTo(22, 18, 28, 10, 30, 1);
        p.setPen(QPen(QColor(128, 64, 0), 1));
        p.setBrush(QColor(255, 200, 64));
        p.drawPath(quill);
    }));
}

QIcon helpPicture()
{
    return withDisabled(drawn(18, [](QPainter &p) {
        p.setPen(QPen(QColor(0, 0, 128), 1));
        p.setBrush(QColor(40, 90, 200));
        p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
        QFont font(QStringLiteral("Arial"));
        // In pixels, not points, so that the sign fits the picture at any screen resolution.
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    }));
}

QIcon exitPicture()
{
    return withDisabled(drawn(18, [](QPainter &p) {
        // The sign above the door.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawRect(QRectF(3, 0, 12, 4));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5, 1.5, 6, 1));
        // Frame, dark opening and the opened door leaf.
        p.setPen(QPen(QColor(64, 32, 0), 1));
        p.setBrush(QColor(32, 32, 32));
        p.drawRect(QRectF(4.5, 5.5, 9, 12));
        QPolygonF leaf;
        // The leaf shares the frame's left edge as its hinge and ends at 9.5, so the dark opening
        // shows to its right.
        leaf << QPointF(4.5, 5.5) << QPointF(9.5, 7.5) << QPointF(9.5, 18) << QPointF(4.5, 17.5);
        p.setBrush(QColor(160, 96, 32));
        p.drawPolygon(leaf);
        p.setBrush(QColor(255, 220, 0));
        p.drawEllipse(QRectF(7.5, 12, 1.5, 1.5));
    }));
}
