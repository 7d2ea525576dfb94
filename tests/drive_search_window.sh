#!/usr/bin/env bash
# Drives the real program as a user would, on an X server of its own (so that
# no other test's window answers): types a folder and search words with
# xdotool, presses Search, waits for "Searching Finished", reads the windows
# back with Tk's `send` from wish, then closes the main window during a long
# search and checks that the process ends with status 0 only after it.
#
# Usage: drive_search_window.sh FERRITH_BINARY [SCREENSHOT_FOLDER]
# FERRITH_LONG_FILE_SIZE (default 2G) sizes the long search's four files; a
# sanitizer build reads far slower and needs far less.
# Exit status 0 when every check holds; the first failed check is printed.
set -euo pipefail

if [[ -z ${FERRITH_OWN_DISPLAY:-} ]]; then
  export FERRITH_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

binary=$(realpath "$1")
shots=${2:-}
work=$(mktemp -d /tmp/ferrith-drive-XXXXXX)
app=""
wm=""
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null || true
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
shot() { [[ -n $shots ]] && import -window root "$shots/$1.png" || true; }

# Runs Tcl `script` in the program through `send` and prints its result.
ask() {
  printf 'wm withdraw .\nputs -nonewline [send ferrith {%s}]\nexit 0\n' "$1" > "$work/ask.tcl"
  wish8.6 "$work/ask.tcl"
}
# Waits (up to a minute: a guard against a hang) until the program answers.
wait_for_program() {
  for _ in $(seq 600); do
    [[ $(ask 'winfo viewable .' 2>/dev/null) == 1 ]] && return 0
    sleep 0.1
  done
  fail "the main window never came up"
}
# The screen position of the middle of a widget.
centre() {
  ask "list [expr {[winfo rootx $1] + [winfo width $1] / 2}] [expr {[winfo rooty $1] + [winfo height $1] / 2}]"
}
click() {
  read -r x y <<< "$(centre "$1")"
  xdotool mousemove "$x" "$y" click 1
}
type_into() {
  click "$1"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 8 -- "$2"
}
# Closes the window titled `1` as a user does under openbox: focus it, Alt+F4.
close_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" | head -1)
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  xdotool key alt+F4
}
wait_for_window() {
  xdotool search --sync --name "$1" > /dev/null
}

openbox > /dev/null 2>&1 &
wm=$!
mkdir -p "$work/run" "$work/docs/sub" "$work/long"

# The documents: two hits, one miss, one unreadable entry, search words
# holding Tcl syntax.
words='[set ::ran 1] $tcl_version'
printf 'The ANNUAL Report says [set ::ran 1] $tcl_version here.\n' > "$work/docs/report.txt"
printf 'x,[SET ::ran 1] $TCL_VERSION,y\n' > "$work/docs/sub/table.csv"
printf 'nothing to see\n' > "$work/docs/other.html"
mkdir "$work/docs/folder.txt"

cd "$work/run"
"$binary" &
app=$!
wait_for_program
type_into .frame.entry_directory "$work/docs"
type_into .frame.entry_search_string "  $words  "
shot 1-typed
click .frame.button_search
wait_for_window "^Searching Finished$"
sleep 0.5  # the last lines reach the pane within one polling interval
shot 2-finished

pane=$(ask '.frame1.text_results_area.text_results get 1.0 end-1c')
expected_lines=$(printf '%s\n' "$work/docs/report.txt" "$work/docs/sub/table.csv" \
  "Error reading $work/docs/folder.txt: Is a directory" | sort)
[[ $(sort <<< "$pane") == "$expected_lines" ]] || fail "results pane: $pane"
[[ $(ask 'info exists ::ran') == 0 ]] || fail "the search words ran as Tcl"
v=$(ask ".progress_bar cget -value"); [[ $v == 4 || $v == 4.0 ]] || fail "progress value: $v"
v=$(ask ".progress_bar cget -maximum"); [[ $v == 4 || $v == 4.0 ]] || fail "progress maximum: $v"
top=$(ask 'lsearch -inline -all [winfo children .] .top_final*')
[[ $top == .top_final* && $top != *" "* ]] || fail "one results window, got: $top"
[[ $(ask "wm title $top") == "Searching Finished" ]] || fail "title"
[[ $(ask "wm attributes $top -topmost") == 1 ]] || fail "-topmost"
notice=$(ask "$top.label cget -text")
[[ $notice == *"we will only list the first '$words' here."* ]] || fail "notice: $notice"
text=$(ask "$top.text_widget_area.text_widget get 1.0 end-1c")
[[ $text == *"$work/docs/report.txt:"$'\n'"...... annual report says $words here."$'\n'"......"* ]] ||
  fail "results text: $text"
[[ $text == *"$work/docs/sub/table.csv:"$'\n'"......x,$words,y"$'\n'"......"* ]] || fail "results text: $text"

# Both windows are normal windows: close the results window, then the main one.
close_window "^Searching Finished$"
for _ in $(seq 100); do [[ $(ask 'winfo exists '"$top") == 0 ]] && break; sleep 0.1; done
[[ $(ask 'winfo exists '"$top") == 0 ]] || fail "the results window did not close"
shot 3-results-closed

# A long search: large sparse files take seconds to read. Closing the main
# window during it hides the window at once; the process waits for the files.
for i in 1 2 3 4; do truncate -s "${FERRITH_LONG_FILE_SIZE:-2G}" "$work/long/zeros$i.txt"; done
type_into .frame.entry_directory "$work/long"
type_into .frame.entry_search_string "never there"
click .frame.button_search
sleep 0.3
shot 4-long-search
close_window "^Ferrith$"
for _ in $(seq 100); do xdotool search --name "^Ferrith$" > /dev/null || break; sleep 0.05; done
xdotool search --name "^Ferrith$" > /dev/null && fail "the main window stayed after Alt+F4"
kill -0 "$app" 2>/dev/null || fail "the process ended before the search's files were done"
read_before=$(awk '/^rchar/ {print $2}' "/proc/$app/io")
status=0
while kill -0 "$app" 2>/dev/null; do
  xdotool search --name "^Searching Finished$" > /dev/null && fail "a results window appeared after closing"
  read_last=$(awk '/^rchar/ {print $2}' "/proc/$app/io" 2>/dev/null || echo "$read_last")
  sleep 0.05
done
wait "$app" || status=$?
app=""
[[ $status == 0 ]] || fail "exit status $status"
echo "read ${read_before} bytes when the window closed, ${read_last} when last seen alive"
echo "all checks passed"
