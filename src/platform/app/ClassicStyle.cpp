/*
 * Gives one widget Qt's "Windows" style, if available.
 */
#include "platform/app/ClassicStyle.h"

#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

void useClassicStyle(QWidget *widget)
{
    if (QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        // setStyle takes no ownership; the parent deletes it.
        classic->setParent(widget);
        widget->setStyle(classic);
    }
}
