/*
 * Renders the central widget into an off-screen RGB32 image prefilled with the window's background
 * colour; a window without a central widget gives a null image.
 */
#include "platform/print/WindowImage.h"

#include <QMainWindow>
#include <QPainter>

QImage windowContentImage(QMainWindow &window)
{
    QWidget *content = window.centralWidget();
    if (!content)
        return {};
    QImage image(content->size(), QImage::Format_RGB32);
    image.fill(window.palette().color(QPalette::Window));
    QPainter painter(&image);
    content->render(&painter, QPoint(), QRegion(),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}
