#!/usr/bin/python3
"""Listens on the accessibility bus for what texts do, as a screen reader listens, so that a
program's accessibility bridge sends every change of its texts. Prints "listening" once it is
registered, then runs until it is ended."""
import pyatspi

def heard(event):
    pass

for kind in ("object:text-changed", "object:text-caret-moved",
             "object:property-change:accessible-name"):
    pyatspi.Registry.registerEventListener(heard, kind)
print("listening", flush=True)
pyatspi.Registry.start()
