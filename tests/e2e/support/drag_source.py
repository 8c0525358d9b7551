#!/usr/bin/python3
# A window that offers the addresses it is given (text/uri-list) to a drag
# started on it with the first mouse button, as a file manager or a browser does.
# Usage: drag_source.py X Y ADDRESS...

import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

x, y, uris = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]

window = Gtk.Window(title='drag source')
window.set_decorated(False)
window.set_default_size(80, 60)
window.move(x, y)
button = Gtk.Button(label='drag')
window.add(button)
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.drag_source_add_text_targets()


def give(_widget, _context, data, info, _time):
    if data.get_target().name() == 'text/uri-list':
        data.set_uris(uris)
    else:
        data.set_text('\n'.join(uris), -1)


button.connect('drag-data-get', give)
button.connect('drag-end', lambda *_: Gtk.main_quit())
window.connect('destroy', Gtk.main_quit)
window.show_all()
print('ready', flush=True)
Gtk.main()
