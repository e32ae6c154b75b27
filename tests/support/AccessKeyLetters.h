#pragma once
// The access keys of a window's shown controls, as a user pressing Alt sees them.
#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

// The key Alt goes with for a caption ("E&instellungen" has I); 0 when it has none.
inline int accessKeyOf(const QString &caption)
{
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
}

// Each access key of the shown buttons, labels with a buddy, group boxes and tabs, with the
// captions that carry it.
inline QMap<int, QStringList> accessKeysOf(QWidget *window)
{
    QMap<int, QStringList> keys;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->isVisible())
            continue;
        if (auto *tabs = qobject_cast<QTabWidget *>(control)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (const int key = accessKeyOf(tabs->tabText(i)))
                    keys[key] << tabs->tabText(i);
            continue;
        }
        QString caption;
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            caption = button->text();
        else if (auto *label = qobject_cast<QLabel *>(control); label && label->buddy())
            caption = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(control))
            caption = group->title();
        if (const int key = accessKeyOf(caption))
            keys[key] << caption;
    }
    return keys;
}

// The captions that share an access key with another, joined for a failure message.
inline QString sharedAccessKeys(QWidget *window)
{
    QStringList shared;
    const QMap<int, QStringList> keys = accessKeysOf(window);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it.value().size() > 1)
            shared << it.value().join(QStringLiteral(" / "));
    return shared.join(QStringLiteral("; "));
}
