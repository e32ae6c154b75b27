#!/usr/bin/python3
"""Reads the program's status panel as a screen reader does, through AT-SPI.

atspi_status.py APPLICATION CAPTION...
    For each caption label, prints "CAPTION<TAB>VALUE", where VALUE is the name of the label
    that follows the caption in its panel; prints "CAPTION<TAB>" and exits with 1 when the
    caption is not found. Also prints "editor<TAB>NAME" for the first editable text.
atspi_status.py --controls APPLICATION
    Prints "ROLE<TAB>NAME<TAB>STATE<TAB>LABELS" for every check box, text field and label in tree
    order, where STATE is "ticked" or "unticked" for a check box and "focused" for a text field
    with the keyboard focus, and LABELS lists, separated by "|", the names of the objects that
    label it, first to last.
atspi_status.py --watch SECONDS APPLICATION CAPTION
    Prints "value<TAB>VALUE" for the caption's value label, then "changed<TAB>NAME" each time the
    program announces a new name for it, for SECONDS seconds.
atspi_status.py --inserted SECONDS
    Prints "listening" once registered, then for each text inserted into an editable text of any
    program in the next SECONDS seconds "inserted<TAB>POSITION<TAB>TEXT" and "reads<TAB>TEXT",
    what the text holds when asked right after ("(gone)" for a text no longer there); in TEXT a
    backslash is "\\\\" and a line break "\\n".
"""
import sys

import pyatspi
from gi.repository import GLib


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == name:
            return application
    return None


def walk(node, depth=0):
    if node is None or depth > 25:
        return
    yield node
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), depth + 1)


def value_label(nodes, caption):
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_LABEL and node.name == caption:
            return node.parent.getChildAtIndex(node.getIndexInParent() + 1)
    return None


def watch(seconds, application_name, caption):
    application = find_application(application_name)
    value = value_label(list(walk(application)), caption) if application else None
    if value is None:
        print("no value label for " + caption, flush=True)
        return 1

    # Qt sends the label itself rather than its new name with the event: ask the label.
    def announced(event):
        if event.source == value:
            print("changed\t" + event.source.name, flush=True)

    pyatspi.Registry.registerEventListener(announced, "object:property-change:accessible-name")
    print("value\t" + value.name, flush=True)
    GLib.timeout_add_seconds(seconds, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def escaped(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n")


def inserted(seconds):
    def heard(event):
        if not event.source.getState().contains(pyatspi.STATE_EDITABLE):
            return
        print("inserted\t%d\t%s" % (event.detail1, escaped(event.any_data)), flush=True)
        try:
            print("reads\t" + escaped(event.source.queryText().getText(0, -1)), flush=True)
        except GLib.GError:
            print("reads\t(gone)", flush=True)  # a dialog's field, say

    pyatspi.Registry.registerEventListener(heard, "object:text-changed:insert")
    print("listening", flush=True)
    GLib.timeout_add_seconds(seconds, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    return 0


def controls(application_name):
    application = find_application(application_name)
    if application is None:
        print("no application " + application_name)
        return 2
    kinds = {pyatspi.ROLE_CHECK_BOX: "check box", pyatspi.ROLE_TEXT: "text", pyatspi.ROLE_LABEL: "label"}
    for node in walk(application):
        kind = kinds.get(node.getRole())
        if kind is None:
            continue
        tick = ""
        if kind == "check box":
            tick = "ticked" if node.getState().contains(pyatspi.STATE_CHECKED) else "unticked"
        elif kind == "text" and node.getState().contains(pyatspi.STATE_FOCUSED):
            tick = "focused"
        labels = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
        print("\t".join([kind, node.name, tick, "|".join(labels)]))
    return 0


def main():
    if sys.argv[1] == "--controls":
        return controls(sys.argv[2])
    if sys.argv[1] == "--inserted":
        return inserted(int(sys.argv[2]))
    if sys.argv[1] == "--watch":
        return watch(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    application = find_application(sys.argv[1])
    if application is None:
        print("no application " + sys.argv[1])
        return 2
    nodes = list(walk(application))
    found_all = True
    for caption in sys.argv[2:]:
        label = value_label(nodes, caption)
        value = label.name if label is not None else None
        found_all = found_all and value is not None
        print(caption + "\t" + (value if value is not None else ""))
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_TEXT and node.getState().contains(pyatspi.STATE_EDITABLE):
            print("editor\t" + node.name)
            break
    return 0 if found_all else 1


if __name__ == "__main__":
    sys.exit(main())
