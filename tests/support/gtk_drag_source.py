"""A GTK drag source in a process of its own, for the drop tests: a window titled
"lumastra-drag-source" whose area drags the file URIs given as arguments through GTK's own
XDND implementation, as a GTK file manager does.

    /usr/bin/python3 gtk_drag_source.py URI...
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

uris = sys.argv[1:]
window = Gtk.Window(title="lumastra-drag-source")
window.move(60, 60)
window.set_default_size(200, 150)
area = Gtk.EventBox()
area.add(Gtk.Label(label="sürükle"))
window.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()
area.connect("drag-data-get", lambda _widget, _context, data, _info, _time: data.set_uris(uris))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
