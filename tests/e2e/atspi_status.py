#!/usr/bin/python3
"""Reads the program's status panel as a screen reader does, through AT-SPI.

atspi_status.py APPLICATION CAPTION...
For each caption label, prints "CAPTION<TAB>VALUE", where VALUE is the name of the label that
follows the caption in its panel; prints "CAPTION<TAB>" and exits with 1 when the caption is not
found. Also prints "editor<TAB>NAME" for the first editable text of the window.
"""
import sys

import pyatspi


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


def main():
    application = find_application(sys.argv[1])
    if application is None:
        print("no application " + sys.argv[1])
        return 2
    nodes = list(walk(application))
    found_all = True
    for caption in sys.argv[2:]:
        value = None
        for node in nodes:
            if node.getRole() == pyatspi.ROLE_LABEL and node.name == caption:
                parent = node.parent
                following = parent.getChildAtIndex(node.getIndexInParent() + 1)
                value = following.name if following is not None else None
                break
        found_all = found_all and value is not None
        print(caption + "\t" + (value if value is not None else ""))
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_TEXT and node.getState().contains(pyatspi.STATE_EDITABLE):
            print("editor\t" + node.name)
            break
    return 0 if found_all else 1


if __name__ == "__main__":
    sys.exit(main())
