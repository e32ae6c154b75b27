/*
 * Gives the items of a menu level one accelerator each where a letter is free, keeping those the
 * captions already carry. installAutomaticAccelerators treats the menu bar at once and connects
 * the submenus it finds, whose items are treated anew at every opening. The new captions are
 * written back into the actions, so a letter chosen at one opening counts as the item's own at the
 * next.
 */
#include "platform/app/MenuAccelerators.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

bool reservable(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Index of the character after the caption's single "&", or -1; "&&" is a literal ampersand.
qsizetype acceleratorIndex(const QString &caption)
{
    // An "&" at the very end has no letter after it and is not looked at. In "A && &B" the pair at
    // 2 and 3 is skipped and the result is 6, the "B".
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return i + 1;
        ++i;
    }
    return -1;
}

// Keeps the caption's first accelerator as its only one: any later single "&" is dropped, so
// that no second letter of the caption stays live.
QString withOneAccelerator(QString caption)
{
    const qsizetype first = acceleratorIndex(caption);
    if (first < 0)
        return caption;
    // Starts at the accelerator's own letter, past its "&": "&Speichern &unter" becomes
    // "&Speichern unter".
    for (qsizetype i = first; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&')
            ++i; // a literal ampersand stays
        else
            caption.remove(i--, 1);
    }
    return caption;
}

void applyToActions(const QList<QAction *> &actions)
{
    QList<QAction *> items;
    QStringList captions;
    for (QAction *action : actions) {
        // A hidden item takes no letter away from the shown ones.
        if (action->isVisible()) {
            items << action;
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    }
    const QStringList shown = withAutomaticAccelerators(captions);
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator() && items[i]->text() != shown[i])
            items[i]->setText(shown[i]);
}

void watchSubmenus(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu()) {
            // The menu is also the context object, so the connection ends with it and the captured
            // pointer is not used afterwards.
            QObject::connect(menu, &QMenu::aboutToShow, menu,
                             [menu] { applyToActions(menu->actions()); });
            watchSubmenus(menu->actions());
        }
    }
}

} // namespace

QStringList withAutomaticAccelerators(const QStringList &captions)
{
    QStringList result;
    for (const QString &caption : captions)
        result << (caption == u"-" ? caption : withOneAccelerator(caption));
    QSet<char16_t> reserved;
    QList<bool> hasAccelerator(result.size(), false);

    // The accelerators already present are reserved for the whole level first; otherwise an
    // automatic one could take the letter of an item further down.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i] == u"-")
            continue;
        const qsizetype at = acceleratorIndex(result[i]);
        if (at < 0)
            continue;
        const QChar ch = result[i][at];
        if (!reservable(ch)) {
            hasAccelerator[i] = true; // such as Ö or ß: kept, reserves nothing
            continue;
        }
        const char16_t key = ch.toUpper().unicode();
        if (reserved.contains(key)) {
            result[i].remove(at - 1, 1); // a later duplicate loses its "&"
            continue;
        }
        reserved.insert(key);
        hasAccelerator[i] = true;
    }

    // With D reserved by "&Datei", "Drucken" passes over its D and becomes "D&rucken". A caption
    // whose letters and digits are all taken stays without an accelerator.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result[i] == u"-" || hasAccelerator[i])
            continue;
        for (qsizetype at = 0; at < result[i].size(); ++at) {
            const QChar ch = result[i][at];
            if (ch == u'&') {
                ++at; // a literal "&&" is no candidate; a lone "&" at the end neither
                continue;
            }
            if (!reservable(ch) || reserved.contains(ch.toUpper().unicode()))
                continue;
            reserved.insert(ch.toUpper().unicode());
            result[i].insert(at, u'&');
            break;
        }
    }
    return result;
}

void installAutomaticAccelerators(QMenuBar *menuBar)
{
    applyToActions(menuBar->actions());
    watchSubmenus(menuBar->actions());
}
