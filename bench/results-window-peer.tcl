# wish8.6 bench/results-window-peer.tcl HITS
# The peer of `ferrith-window-bench window HITS`: plain Tk, in wish, makes the
# same results window (label, scrolled text area, two fonts, two tags) and
# inserts the same HITS entries in one insert call, then reports the time until
# the window is mapped and drawn and the resident memory it added.
proc resident_kb {} {
  set f [open /proc/self/statm]
  set statm [read $f]
  close $f
  return [expr {[lindex $statm 1] * 4}]
}
set hits [lindex $argv 0]
wm geometry . 800x720+100+100
update
set pieces {}
for {set i 0} {$i < $hits} {incr i} {
  set path [format "/home/user/documents/archive/d%03d/report-%06d.txt" [expr {$i / 100}] $i]
  lappend pieces "$path:\n" large "......ore the yearly repor" {} "quantum marmalade" bold " was sent to the boa......" {} "\n\n" {}
}
set before [resident_kb]
set mapped 0
bind Toplevel <Map> {if {"%W" eq ".top"} {set mapped [clock microseconds]}}
set start [clock microseconds]
toplevel .top
wm title .top "Searching Finished"
wm geometry .top 600x500+300+300
wm attributes .top -topmost 1
label .top.label -text "notice"
pack .top.label -padx 10 -pady 20
frame .top.area
text .top.area.text -width 550 -height 450 -yscrollcommand {.top.area.scrollbar set}
ttk::scrollbar .top.area.scrollbar -orient vertical -command {.top.area.text yview}
pack .top.area.scrollbar -side right -fill y
pack .top.area.text -side left -fill both -expand 1
pack .top.area -padx 10 -pady 30
set bold [font create -family Arial -size 12 -weight bold]
set large [font create -family Arial -size 16]
.top.area.text tag configure bold -font $bold
.top.area.text tag configure large -font $large
.top.area.text insert end {*}$pieces
set built [clock microseconds]
while {!$mapped} {update}
update idletasks
set drawn [clock microseconds]
set after [resident_kb]
puts [format {{"scenario": "window-peer", "hits": %d, "built_ms": %.1f, "mapped_ms": %.1f, "drawn_ms": %.1f, "resident_added_kb": %d}} \
  $hits [expr {($built - $start) / 1000.0}] [expr {($mapped - $start) / 1000.0}] [expr {($drawn - $start) / 1000.0}] [expr {$after - $before}]]
exit 0
