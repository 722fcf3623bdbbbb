# A drag source in a process of its own, for the drop tests: a window titled
# "lumastra-drag-source" whose yellow area drags the file URIs given as arguments. They are
# handed over as they are, already percent-encoded, as file managers send them.
#   wish drag_source.tcl URI...
package require tkdnd
wm title . lumastra-drag-source
wm geometry . 200x150+60+60
label .source -text sürükle -bg yellow
pack .source -fill both -expand 1
tkdnd::drag_source register .source DND_Files
bind .source <<DragInitCmd>> {list copy DND_Files $::argv}
