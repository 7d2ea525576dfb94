// The main window built in-process: widgets, window settings, theme, keys,
// the right-click menu, Browse and the icon.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "icon.h"
#include "icon_image.h"
#include "main_window.h"
#include "theme.h"
#include "tk_layer.h"
#include "window_fixture.h"

namespace ferrith {
namespace {

using testing::pump_pending;
using testing::pump_until;
using testing::window_fixture;

// `place info` / `grid info` as option -> value.
std::map<std::string, std::string> info(const std::string& manager, const std::string& path) {
  // Tk answers with one flat list of alternating options and values, so the pairs are taken two at
  // a time: "-row 0 -column 1" becomes {"-row": "0", "-column": "1"}. The list goes through
  // split_list because a value can itself hold braces or spaces.
  std::vector<std::string> items = tk::split_list(tk::call({manager, "info", path}));
  std::map<std::string, std::string> out;
  // The i + 1 bound keeps an odd last element from being paired with something past the end.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
  return out;
}

// Used to compare colours, where "#002B36" and "#002b36" mean the same but differ as text.
std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, hence the step through unsigned
  // char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns Tcl's text form of the value, so comparisons are textual: "0.0" and "0" are different
// answers.
std::string cget(const std::string& path, const std::string& option) { return tk::call({path, "cget", option}); }

// Adds nothing to window_fixture; it gives these tests their own suite name, while the fixtures
// further down vary the folder's contents.
class MainWindow : public window_fixture {};

TEST_F(MainWindow, WindowSettings) {
  EXPECT_EQ(tk::call({"wm", "title", "."}), "Ferrith");
  EXPECT_EQ(tk::call({"wm", "geometry", "."}), "800x720+100+100");
  EXPECT_EQ(tk::call({"wm", "maxsize", "."}), "1920 1080");
  EXPECT_EQ(tk::call({"wm", "resizable", "."}), "1 1");
  // Read as a number, so "1" and "1.0" both count as fully opaque.
  EXPECT_DOUBLE_EQ(std::stod(tk::call({"wm", "attributes", ".", "-alpha"})), 1.0);
  // "ferrith", or "ferrith #2" while another program holds that name on the display.
  EXPECT_EQ(tk::call({"tk", "appname"}).substr(0, 7), "ferrith");
  EXPECT_EQ(tk::call({"winfo", "class", "."}), "Ferrith");
  EXPECT_EQ(tk::call({"wm", "minsize", "."}), "0 0");
}

TEST_F(MainWindow, WidgetTree) {
  using namespace widgets;
  // cls is the class Tk reports, which tells themed widgets such as TLabel from classic ones such
  // as Text.
  struct row {
    const char* path;
    const char* cls;
    const char* parent;
  };
  const row rows[] = {
      {frame, "TLabelframe", "."},           {label_directory, "TLabel", frame},
      {entry_directory, "TEntry", frame},    {button_browse, "TButton", frame},
      {label_search_string, "TLabel", frame}, {entry_search_string, "TEntry", frame},
      {button_search, "TButton", frame},     {frame1, "TLabelframe", "."},
      {text_results_area, "TFrame", frame1}, {text_results, "Text", text_results_area},
      {progress_bar, "TProgressbar", "."},   {label, "TLabel", "."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(tk::call({"winfo", "class", r.path}), r.cls);
    EXPECT_EQ(tk::call({"winfo", "parent", r.path}), r.parent);
  }
  // Tk lists children in stacking order, lowest first, so this comparison covers the order as well
  // as the set. A further child of the main window, even a toplevel, or a raised widget would
  // change the list.
  EXPECT_EQ(tk::split_list(tk::call({"winfo", "children", "."})),
            (std::vector<std::string>{frame, frame1, progress_bar, label}));
  // Two labels, two entries and two buttons.
  EXPECT_EQ(tk::split_list(tk::call({"winfo", "children", frame})).size(), 6u);
  EXPECT_EQ(tk::call({"winfo", "class", std::string(text_results_area) + ".scrollbar"}), "TScrollbar");
  EXPECT_EQ(cget(std::string(text_results_area) + ".scrollbar", "-orient"), "vertical");
}

TEST_F(MainWindow, WidgetOptions) {
  using namespace widgets;
  // The expected values are written exactly as Tk prints them, because they are compared as
  // strings with what cget returns.
  struct row {
    const char* path;
    const char* option;
    std::string value;
  };
  const row rows[] = {
      {frame, "-text", "search words from files ending with .txt, .pdf, .docx, .xlsx, .xls, .html, .csv, pptx, .doc, .ppt"},
      {frame, "-padding", "10"},
      {label_directory, "-text", "Directory:"},
      {entry_directory, "-width", "50"},
      {button_browse, "-text", "Browse"},
      {button_browse, "-command", "ferrith::browse_directory"},
      {button_browse, "-style", "primary.TButton"},
      {label_search_string, "-text", "Search Words:"},
      {entry_search_string, "-width", "50"},
      {button_search, "-text", "Search"},
      {button_search, "-command", "ferrith::start_search"},
      {button_search, "-style", "warning.TButton"},
      {frame1, "-text", "Searching Results as followed:"},
      {frame1, "-padding", "10"},
      {text_results, "-wrap", "word"},
      {text_results, "-width", "70"},
      {text_results, "-height", "12"},
      {text_results, "-state", "normal"},
      {progress_bar, "-orient", "horizontal"},
      {progress_bar, "-mode", "determinate"},
      {progress_bar, "-length", "400"},
      {progress_bar, "-value", "0.0"},
      {progress_bar, "-maximum", "100"},  // Tk's default
      {label, "-style", "light.TLabel"},
      {label, "-text", label_text},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " " + r.option);
    EXPECT_EQ(cget(r.path, r.option), r.value);
  }
  // The foot note has exactly one line break. The first line is compared up to that break, so the
  // blank after "PC." is part of the expected text.
  const std::string foot = label_text;
  EXPECT_EQ(foot.substr(0, foot.find('\n')),
            "When searching in old formats files like .ppt or .doc, Microsoft Office or WPS should be installed in "
            "your PC. ");
  EXPECT_EQ(std::count(foot.begin(), foot.end(), '\n'), 1);
}

TEST_F(MainWindow, Layout) {
  using namespace widgets;
  // expected holds just the options that matter for a row; others that the manager reports, such
  // as -in, are not compared.
  struct row {
    const char* manager;
    const char* path;
    std::map<std::string, std::string> expected;
  };
  const row rows[] = {
      {"place", frame, {{"-relwidth", "0.83"}, {"-relheight", "0.3"}, {"-relx", "0.09"}, {"-rely", "0.1"}}},
      {"grid", label_directory, {{"-row", "0"}, {"-column", "0"}, {"-sticky", "w"}, {"-pady", "20"}, {"-padx", "20"}}},
      {"grid", entry_directory, {{"-row", "0"}, {"-column", "1"}, {"-padx", "5"}}},
      {"grid", button_browse, {{"-row", "0"}, {"-column", "2"}, {"-padx", "5"}}},
      {"grid", label_search_string, {{"-row", "1"}, {"-column", "0"}, {"-sticky", "w"}, {"-padx", "20"}, {"-pady", "0"}}},
      {"grid", entry_search_string, {{"-row", "1"}, {"-column", "1"}, {"-padx", "5"}}},
      {"grid", button_search, {{"-row", "2"}, {"-column", "1"}, {"-pady", "10"}, {"-sticky", ""}}},
      {"place", frame1, {{"-relwidth", "0.83"}, {"-relheight", "0.4"}, {"-relx", "0.09"}, {"-rely", "0.45"}}},
      {"grid", text_results_area,
       {{"-row", "3"}, {"-column", "0"}, {"-columnspan", "2"}, {"-pady", "10"}, {"-padx", "30"}}},
      {"place", progress_bar, {{"-relx", "0.5"}, {"-rely", "0.9"}, {"-anchor", "center"}}},
      {"place", label, {{"-relx", "0"}, {"-rely", "1"}, {"-anchor", "sw"}, {"-x", "10"}, {"-y", "-10"}}},
  };
  for (const row& r : rows) {
    auto got = info(r.manager, r.path);
    for (const auto& [option, value] : r.expected) {
      SCOPED_TRACE(std::string(r.path) + " " + option);
      // operator[] yields an empty string for an option Tk did not report, so an absent option
      // fails against a non-empty expected value. It also inserts the key, which is why got is not
      // const.
      EXPECT_EQ(got[option], value);
    }
  }
}

// Every widget fits: each area gets at least what its content asks for, and
// every widget lies inside the 800x720 window.
TEST_F(MainWindow, EverythingFitsTheWindow) {
  using namespace widgets;
  // These areas are placed with relative sizes, so they do not grow with their content and could
  // cut it off. At 800x720 the first gets about 664x216 pixels (0.83 * 800, 0.3 * 720) and the
  // second about 664x288.
  for (const char* area : {frame, frame1}) {
    SCOPED_TRACE(area);
    EXPECT_LE(tk::call_int({"winfo", "reqwidth", area}), tk::call_int({"winfo", "width", area}));
    EXPECT_LE(tk::call_int({"winfo", "reqheight", area}), tk::call_int({"winfo", "height", area}));
  }
  // Positions are taken in screen coordinates and made relative to the window's own origin. "winfo
  // x" would not do, since it counts from the parent and the results pane sits two frames deep.
  const long rx = tk::call_int({"winfo", "rootx", "."}), ry = tk::call_int({"winfo", "rooty", "."});
  for (const char* w : {label_directory, entry_directory, button_browse, label_search_string, entry_search_string,
                        button_search, text_results, progress_bar, label}) {
    SCOPED_TRACE(w);
    const long x = tk::call_int({"winfo", "rootx", w}) - rx, y = tk::call_int({"winfo", "rooty", w}) - ry;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + tk::call_int({"winfo", "width", w}), 800);
    EXPECT_LE(y + tk::call_int({"winfo", "height", w}), 720);
    // Lying inside the window is not enough: a geometry manager can squeeze a widget below the
    // size it asked for, which would clip its text.
    EXPECT_GE(tk::call_int({"winfo", "width", w}), tk::call_int({"winfo", "reqwidth", w}));
    EXPECT_GE(tk::call_int({"winfo", "height", w}), tk::call_int({"winfo", "reqheight", w}));
  }
  // The Browse button stays inside its area, right of the folder field.
  const long area_right = tk::call_int({"winfo", "rootx", frame}) + tk::call_int({"winfo", "width", frame});
  EXPECT_LE(tk::call_int({"winfo", "rootx", button_browse}) + tk::call_int({"winfo", "width", button_browse}),
            area_right);
}

TEST_F(MainWindow, KeepsProportionsWhenResized) {
  tk::call({"wm", "geometry", ".", "1000x900"});
  // A geometry request takes effect through later events, so the new width has to arrive first.
  // The pump after it lets the children be laid out for that size before they are measured.
  pump_until([] { return tk::call_int({"winfo", "width", "."}) == 1000; });
  pump_pending();
  // 0.83 * 1000 = 830 for the width, and 0.4 * 900 = 360 for the height of the results area below.
  EXPECT_EQ(tk::call_int({"winfo", "width", widgets::frame}), 830);
  EXPECT_EQ(tk::call_int({"winfo", "height", widgets::frame1}), 360);
  // The areas scale but the entry does not: it keeps the width it asked for even though its frame
  // grew.
  EXPECT_EQ(tk::call_int({"winfo", "width", widgets::entry_directory}),
            tk::call_int({"winfo", "reqwidth", widgets::entry_directory}));
  // The foot note's lower-left corner stays 10 pixels from the window's corner.
  EXPECT_EQ(tk::call_int({"winfo", "x", widgets::label}), 10);
  // Top edge plus height is the bottom edge: 900 - 10 = 890.
  EXPECT_EQ(tk::call_int({"winfo", "y", widgets::label}) + tk::call_int({"winfo", "height", widgets::label}), 890);
  // At most 1920x1080.
  tk::call({"wm", "geometry", ".", "2500x1500"});
  // Waits for any change rather than for 2500, because the size limit means that width is not the
  // one expected to arrive.
  pump_until([] { return tk::call_int({"winfo", "width", "."}) != 1000; });
  // The first nine characters are the size; the rest of the string is the position, which may
  // vary.
  EXPECT_EQ(tk::call({"wm", "geometry", "."}).substr(0, 9), "1920x1080");
}

TEST_F(MainWindow, ThemeColours) {
  // The palette supplies the expected values for the checks below. The literals for primary and bg
  // pin it down, so that the test does not merely compare the table with itself.
  const theme::colours& c = theme::theme_colours("solar");
  EXPECT_EQ(c.primary, "#bc951a");
  EXPECT_EQ(c.bg, "#002B36");
  EXPECT_EQ(tk::call({"ttk::style", "theme", "use"}), "solar");
  struct row {
    const char* style;
    const char* option;
    std::string colour;
  };
  const row rows[] = {
      {"TLabelframe", "-background", c.bg},      {"TLabelframe.Label", "-foreground", c.fg},
      {"TLabelframe.Label", "-background", c.bg}, {"TLabel", "-foreground", c.fg},
      {"TLabel", "-background", c.bg},           {"TEntry", "-fieldbackground", c.inputbg},
      {"TEntry", "-foreground", c.inputfg},      {"TEntry", "-insertcolor", c.inputfg},
      {"primary.TButton", "-background", c.primary}, {"primary.TButton", "-bordercolor", c.primary},
      {"primary.TButton", "-foreground", c.selectfg}, {"warning.TButton", "-background", c.warning},
      {"warning.TButton", "-bordercolor", c.warning}, {"warning.TButton", "-foreground", c.selectfg},
      {"Horizontal.TProgressbar", "-background", c.primary}, {"light.TLabel", "-foreground", c.light},
      {"light.TLabel", "-background", c.bg},
  };
  // "ttk::style lookup" gives the value in effect, falling back from a name like "primary.TButton"
  // to "TButton" and then to the root style, so an inherited colour is accepted as well as one set
  // directly.
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.style) + " " + r.option);
    EXPECT_EQ(lower(tk::call({"ttk::style", "lookup", r.style, r.option})), lower(r.colour));
  }
  EXPECT_EQ(lower(cget(".", "-background")), lower(c.bg));
  // The results pane is a classic Text widget, which ttk styles do not reach, so its colours have
  // to be present as options of the widget itself.
  const char* text = widgets::text_results;
  EXPECT_EQ(lower(cget(text, "-background")), lower(c.inputbg));
  EXPECT_EQ(lower(cget(text, "-foreground")), lower(c.inputfg));
  EXPECT_EQ(lower(cget(text, "-insertbackground")), lower(c.inputfg));
  EXPECT_EQ(lower(cget(text, "-selectbackground")), lower(c.selectbg));
  EXPECT_EQ(lower(cget(text, "-selectforeground")), lower(c.selectfg));
  // Same colour as the active selection, so selected text stays visible when the pane loses the
  // focus.
  EXPECT_EQ(lower(cget(text, "-inactiveselectbackground")), lower(c.selectbg));
  EXPECT_EQ(cget(text, "-font"), "TkDefaultFont");
  // This reads the option database rather than the widget: it is where a classic widget finds its
  // defaults when it is created.
  EXPECT_EQ(tk::call({"option", "get", widgets::text_results, "font", "Font"}), "TkDefaultFont");
  // A negative font size in Tk means pixels, so this is 12 pixels and not 12 points.
  EXPECT_EQ(tk::call({"font", "configure", "TkDefaultFont", "-size"}), "-12");
  EXPECT_EQ(tk::call({"font", "configure", "TkTextFont", "-size"}), "-12");
}

// A C++ command that counts its calls and returns `answer`.
struct counter {
  int calls = 0;
  // Read at the time of each call, so a test can change it between calls without installing the
  // command again.
  std::string answer;
  // Tcl replaces a command that already has this name, and buttons call their commands by name, so
  // installing over "ferrith::start_search" diverts the real button. The lambda keeps `this`: the
  // counter must stay alive and at the same address for as long as the command can be called.
  void install(const std::string& name) {
    tk::create_command(name, [this](const std::vector<std::string>&) {
      ++calls;
      return tk::command_result{answer};
    });
  }
};

// Key events go to the window that has the focus, so the focus is forced to the widget and its
// events are processed before the key is generated. The second pump runs whatever the key left
// pending, so callers can check results straight away.
void press(const std::string& widget, const std::string& key) {
  tk::call({"focus", "-force", widget});
  pump_pending();
  tk::call({"event", "generate", widget, key});
  pump_pending();
}

TEST_F(MainWindow, ControlASelectsAllAndStops) {
  // A widget's binding tags normally run from the widget through its class to its toplevel. A
  // binding on "." therefore sees each key that nothing before it stopped, and a count of zero
  // shows that the event ended earlier.
  counter beyond;
  beyond.install("test::beyond");
  tk::call({"bind", ".", "<Control-a>", tk::list({"test::beyond"})});
  tk::call({"bind", ".", "<Control-A>", tk::list({"test::beyond"})});
  for (const char* entry : {widgets::entry_directory, widgets::entry_search_string}) {
    // With Shift or Caps Lock the key arrives as "A", which Tk treats as a different key from "a".
    for (const char* key : {"<Control-Key-a>", "<Control-Key-A>"}) {
      SCOPED_TRACE(std::string(entry) + " " + key);
      tk::call({entry, "delete", 0, "end"});
      tk::call({entry, "insert", 0, "some text"});
      // The cursor starts in the middle and the selection is cleared, so the state checked
      // afterwards can only come from the key press.
      tk::call({entry, "icursor", 3});
      tk::call({entry, "selection", "clear"});
      press(entry, key);
      EXPECT_TRUE(tk::call_bool({entry, "selection", "present"}));
      EXPECT_EQ(tk::call_int({entry, "index", "sel.first"}), 0);
      // "some text" has nine characters, and sel.last is the index just after the last selected
      // one. The cursor is expected to move to the same place.
      EXPECT_EQ(tk::call_int({entry, "index", "sel.last"}), 9);
      EXPECT_EQ(tk::call_int({entry, "index", "insert"}), 9);
    }
  }
  EXPECT_EQ(beyond.calls, 0);
}

TEST_F(MainWindow, ReturnAndEnterInvokeTheFocusedButtonSpaceDoesNothing) {
  counter search, chooser, beyond;
  // Replaces the real search so that a press is counted and no search starts. The chooser is
  // replaced likewise, since the real one would block the test in its dialog; with an empty answer
  // it acts as cancelled.
  search.install("ferrith::start_search");
  chooser.install("tk_chooseDirectory");
  beyond.install("test::beyond");
  for (const char* key : {"<Key-Return>", "<KP_Enter>", "<Key-space>"}) {
    tk::call({"bind", ".", key, tk::list({"test::beyond"})});
  }
  press(widgets::button_search, "<Key-Return>");
  EXPECT_EQ(search.calls, 1);
  press(widgets::button_search, "<KP_Enter>");
  EXPECT_EQ(search.calls, 2);
  press(widgets::button_browse, "<Key-Return>");
  EXPECT_EQ(chooser.calls, 1);
  EXPECT_EQ(search.calls, 2);
  // Checked before the space presses on purpose: the space key is bound to the same counter, and
  // whether it travels on to the window is not part of this test.
  EXPECT_EQ(beyond.calls, 0);  // Return and Enter stop at the button

  // The class binding of ttk buttons invokes them on space, so unchanged counts mean that this
  // default has been switched off for both buttons.
  press(widgets::button_search, "<Key-space>");
  press(widgets::button_browse, "<Key-space>");
  pump_pending();
  EXPECT_EQ(search.calls, 2);
  EXPECT_EQ(chooser.calls, 1);
  // A click still works.
  tk::call({widgets::button_search, "invoke"});
  EXPECT_EQ(search.calls, 3);
}

// Right-clicks `widget` and returns the menu it posted ("" when none).
std::string right_click(const std::string& widget) {
  // The event carries both widget and screen coordinates, so a binding that posts its menu at the
  // pointer gets a real point, 5 pixels inside the widget.
  const long x = tk::call_int({"winfo", "rootx", widget}) + 5, y = tk::call_int({"winfo", "rooty", widget}) + 5;
  tk::call({"event", "generate", widget, "<Button-3>", "-x", 5, "-y", 5, "-rootx", x, "-rooty", y});
  pump_pending();
  // The menu is recognised as a child of the clicked widget with class Menu, and the first such
  // child is returned. One created under another parent would count as none.
  for (const std::string& child : tk::split_list(tk::call({"winfo", "children", widget}))) {
    if (tk::call({"winfo", "class", child}) == "Menu") return child;
  }
  return "";
}

// A popup menu can hold a grab, which would keep later events from other widgets. Releasing it
// after the unpost lets the next step of a test reach them.
void close_menu(const std::string& menu) {
  tk::call({menu, "unpost"});
  tk::call({"grab", "release", menu});
  pump_pending();
}

TEST_F(MainWindow, RightClickMenuOnTheThreeFields) {
  for (const char* w : {widgets::entry_directory, widgets::entry_search_string, widgets::text_results}) {
    SCOPED_TRACE(w);
    std::string menu = right_click(w);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(tk::call({"winfo", "parent", menu}), w);
    EXPECT_EQ(cget(menu, "-tearoff"), "0");
    // Entry indices start at 0, so a last index of 1 means exactly two entries.
    EXPECT_EQ(tk::call({menu, "index", "end"}), "1");
    EXPECT_EQ(tk::call({menu, "entrycget", 0, "-label"}), "copy");
    EXPECT_EQ(tk::call({menu, "entrycget", 1, "-label"}), "paste");
    EXPECT_EQ(tk::call({menu, "type", 0}), "command");
    EXPECT_TRUE(tk::call_bool({"winfo", "ismapped", menu}));
    // Each press builds its own menu.
    tk::call({menu, "add", "command", "-label", "extra"});
    close_menu(menu);
    menu = right_click(w);
    EXPECT_EQ(tk::call({menu, "index", "end"}), "1");
    close_menu(menu);
  }
}

TEST_F(MainWindow, RightClickElsewhereOpensNothing) {
  for (const char* w : {widgets::label_directory, widgets::label_search_string, widgets::button_browse,
                        widgets::button_search, widgets::frame, widgets::frame1, widgets::progress_bar,
                        widgets::label}) {
    SCOPED_TRACE(w);
    // The empty string is right_click's answer for a widget that has no Menu child after the
    // click.
    EXPECT_EQ(right_click(w), "");
  }
}

TEST_F(MainWindow, MenuCopyAndPasteInTheEntries) {
  for (const char* entry : {widgets::entry_directory, widgets::entry_search_string}) {
    SCOPED_TRACE(entry);
    tk::call({entry, "delete", 0, "end"});
    tk::call({entry, "insert", 0, "alpha beta"});
    // "alpha " takes indices 0 to 5, so the range from 6 to the end is "beta".
    tk::call({entry, "selection", "range", 6, "end"});
    std::string menu = right_click(entry);
    tk::call({menu, "invoke", 0});  // copy
    close_menu(menu);
    EXPECT_EQ(tk::call({"clipboard", "get"}), "beta");

    tk::call({"clipboard", "clear"});
    // Brackets and the dollar sign would be substituted if the pasted text were ever evaluated as
    // a script, so they have to arrive unchanged.
    tk::call({"clipboard", "append", "[X] $y"});
    // Selects "alpha" with the cursor at its end. Replacing it leaves " beta" behind the pasted
    // text, which gives "[X] $y beta".
    tk::call({entry, "selection", "range", 0, 5});
    tk::call({entry, "icursor", 5});
    menu = right_click(entry);
    tk::call({menu, "invoke", 1});  // paste over the selection
    close_menu(menu);
    EXPECT_EQ(tk::call({entry, "get"}), "[X] $y beta");
  }
}

TEST_F(MainWindow, MenuPasteReplacesTheSelectionInTheResultsPane) {
  const char* text = widgets::text_results;
  tk::call({text, "insert", "end", "hello world"});
  // Text indices are line.character, with lines from 1 and characters from 0, and the end is
  // exclusive: 1.6 to 1.11 covers "world".
  tk::call({text, "tag", "add", "sel", "1.6", "1.11"});
  std::string menu = right_click(text);
  tk::call({menu, "invoke", 0});
  close_menu(menu);
  EXPECT_EQ(tk::call({"clipboard", "get"}), "world");

  tk::call({"clipboard", "clear"});
  tk::call({"clipboard", "append", "there"});
  tk::call({text, "tag", "add", "sel", "1.6", "1.11"});
  tk::call({text, "mark", "set", "insert", "1.11"});
  menu = right_click(text);
  tk::call({menu, "invoke", 1});
  close_menu(menu);
  // A Text widget keeps a newline of its own after the content; "end-1c" leaves it out.
  EXPECT_EQ(tk::call({text, "get", "1.0", "end-1c"}), "hello there");
  // Without a selection, paste inserts at the cursor.
  tk::call({text, "mark", "set", "insert", "1.0"});
  // The first paste removed the selected text and the clipboard still holds "there", so this one
  // goes in at 1.0 and gives "therehello there".
  menu = right_click(text);
  tk::call({menu, "invoke", 1});
  close_menu(menu);
  EXPECT_EQ(tk::call({text, "get", "1.0", "end-1c"}), "therehello there");
}

TEST_F(MainWindow, PasteWithAnEmptyClipboardKeepsTheSelectedText) {
  // Paste replaces the selection only with something: with nothing to paste
  // the user's selected text stays, in the pane as in a results window.
  const char* text = widgets::text_results;
  tk::call({text, "insert", "end", "hello world"});
  // Clearing without appending leaves nothing to fetch, and "clipboard get" then raises an error
  // instead of returning an empty string. The paste has to cope with that before it deletes
  // anything.
  tk::call({"clipboard", "clear"});
  tk::call({text, "tag", "add", "sel", "1.6", "1.11"});
  tk::call({text, "mark", "set", "insert", "1.11"});
  std::string menu = right_click(text);
  tk::call({menu, "invoke", 1});
  close_menu(menu);
  EXPECT_EQ(tk::call({text, "get", "1.0", "end-1c"}), "hello world");
}

TEST_F(MainWindow, TextGoesInAndOutVerbatim) {
  // The samples hold characters with a meaning to Tcl, a NUL and text outside ASCII. The length 10
  // is passed explicitly because a string built from the bare literal would end at the NUL: 3 + 1
  // + 6 characters.
  const std::string samples[] = {"[exit 3] $env(HOME) {", "a\\b\"c}", std::string("nul\0inside", 10),
                                 "smile \xF0\x9F\x98\x80 and \xC3\xA9"};
  for (const std::string& s : samples) {
    tk::call({widgets::entry_search_string, "delete", 0, "end"});
    tk::call({widgets::entry_search_string, "insert", 0, s});
    EXPECT_EQ(tk::call({widgets::entry_search_string, "get"}), s);
    tk::call({widgets::text_results, "delete", "1.0", "end"});
    tk::call({widgets::text_results, "insert", "end", s});
    EXPECT_EQ(tk::call({widgets::text_results, "get", "1.0", "end-1c"}), s);
  }
  // The first sample contains an exit command; had it been run as a script instead of stored as
  // text, the application would not have got this far.
  EXPECT_TRUE(tk::window_alive());
}

TEST_F(MainWindow, BrowseWithAShadowedChooser) {
  // An empty answer is how the chooser reports a cancel, and then the field keeps its text. Any
  // other answer replaces the whole field, even when just characters 2 to 4 are selected.
  struct row {
    std::string before;
    bool select;
    std::string answer;
    std::string after;
  };
  const row rows[] = {
      {"", false, "", ""},
      {"half/typ", false, "", "half/typ"},
      {"half/typ", true, "", "half/typ"},
      {"", false, "/home/me/My Docs", "/home/me/My Docs"},
      {"half/typ", false, "/srv/data", "/srv/data"},
      {"half/typ", true, "/srv/[x] $y", "/srv/[x] $y"},
  };
  counter chooser;
  chooser.install("tk_chooseDirectory");
  for (const row& r : rows) {
    SCOPED_TRACE(r.before + " -> " + r.answer);
    tk::call({widgets::entry_directory, "delete", 0, "end"});
    tk::call({widgets::entry_directory, "insert", 0, r.before});
    if (r.select) tk::call({widgets::entry_directory, "selection", "range", 2, 5});
    chooser.answer = r.answer;
    // The button runs its command before invoke returns, so the field can be read without pumping
    // events.
    tk::call({widgets::button_browse, "invoke"});
    EXPECT_EQ(tk::call({widgets::entry_directory, "get"}), r.after);
  }
  // One call for each of the six rows, cancelled ones included.
  EXPECT_EQ(chooser.calls, 6);
}

// The real chooser, answered from a timer while it waits in its own loop.
TEST_F(MainWindow, BrowseWithTheRealChooser) {
  // The window path Tk's own scripted directory dialog uses when its parent is the main window;
  // the button and entry paths below belong to that dialog too.
  const std::string dialog = ".__tk_choosedir";
  std::string action = "cancel";
  // Until the dialog exists, the command schedules itself again after 20 ms. It holds action by
  // reference, so the second half of the test changes the answer without creating the command
  // anew.
  tk::create_command("test::answer_chooser", [&](const std::vector<std::string>&) {
    if (!tk::call_bool({"winfo", "exists", dialog})) {
      tk::call({"after", 20, tk::list({"test::answer_chooser"})});
      return tk::command_result{};
    }
    if (action == "cancel") {
      tk::call({dialog + ".contents.f2.cancel", "invoke"});
    } else {
      // Anything but "cancel" is taken as a folder: it is typed into the dialog's entry and
      // confirmed with its OK button.
      tk::call({dialog + ".contents.f2.ent", "delete", 0, "end"});
      tk::call({dialog + ".contents.f2.ent", "insert", 0, action});
      tk::call({dialog + ".contents.f2.ok", "invoke"});
    }
    return tk::command_result{};
  });
  tk::call({widgets::entry_directory, "insert", 0, "kept"});
  // The timer must be set before the button is invoked, because invoke does not return until the
  // dialog has been answered.
  tk::call({"after", 20, tk::list({"test::answer_chooser"})});
  tk::call({widgets::button_browse, "invoke"});
  EXPECT_EQ(tk::call({widgets::entry_directory, "get"}), "kept");

  // An absolute path to a folder that exists, and different from "kept", so the field shows
  // whether the choice was taken over.
  const std::string chosen = std::filesystem::current_path().string();
  action = chosen;
  tk::call({"after", 20, tk::list({"test::answer_chooser"})});
  tk::call({widgets::button_browse, "invoke"});
  EXPECT_EQ(tk::call({widgets::entry_directory, "get"}), chosen);
}

TEST_F(MainWindow, IconIsSetAndNoFileIsLeft) {
  // symlink_status looks at the name itself without following it, so even a dangling link called
  // tmp.ico would be noticed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder() / "tmp.ico")));
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
  EXPECT_EQ(tk::call_int({"image", "width", "ferrith::window_icon"}), 255);
  EXPECT_EQ(tk::call_int({"image", "height", "ferrith::window_icon"}), 256);
  // The photo holds the decoded picture, pixel for pixel.
  rgba_image image = decode_ico(decode_base64(std::string_view(img, img_length)));
  for (auto [x, y] : {std::pair{84, 132}, std::pair{100, 100}, std::pair{200, 200}, std::pair{60, 75}}) {
    // Pixels are stored row by row, four bytes each, 255 to a row. For (84, 132) the offset is
    // (132 * 255 + 84) * 4 = 134976.
    const std::uint8_t* p = &image.pixels[(std::size_t(y) * 255 + x) * 4];
    std::ostringstream want;
    // Without the int conversions the stream would print the bytes as characters. The photo's get
    // returns red, green and blue as decimal text, so alpha is not compared.
    want << int(p[0]) << ' ' << int(p[1]) << ' ' << int(p[2]);
    EXPECT_EQ(tk::call({"ferrith::window_icon", "get", x, y}), want.str());
  }
  // The layer's own picture for later windows.
  EXPECT_EQ(tk::call({"image", "type", "ferrith::default_icon"}), "photo");
}

class ExistingTmpIco : public window_fixture {
 protected:
  // The file has to be there before the window sets its icon. The temporary stream is destroyed at
  // the end of the statement, which flushes and closes it.
  void prepare_folder(const std::filesystem::path& folder) override {
    std::ofstream(folder / "tmp.ico") << "not an icon, and not ours";
  }
};

TEST_F(ExistingTmpIco, IsLeftUntouchedAndTheIconComesFromMemory) {
  std::ifstream in(folder() / "tmp.ico");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "not an icon, and not ours");
  // The full width shows that the icon was still set, although the file of that name holds no
  // picture.
  EXPECT_EQ(tk::call_int({"image", "width", "ferrith::window_icon"}), 255);
}

class TmpIcoLinks : public window_fixture {
 protected:
  void prepare_folder(const std::filesystem::path& folder) override {
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "target") << "precious";
    // A relative target is resolved from the folder that holds the link, so this points at the
    // file just written.
    std::filesystem::create_symlink("sub/target", folder / "tmp.ico");
  }
};

TEST_F(TmpIcoLinks, ALinkIsNeitherFollowedNorDeleted) {
  EXPECT_TRUE(std::filesystem::is_symlink(folder() / "tmp.ico"));
  // read_symlink returns the stored target text, so a link that had been replaced or pointed
  // elsewhere would show up here.
  EXPECT_EQ(std::filesystem::read_symlink(folder() / "tmp.ico"), "sub/target");
  std::ifstream in(folder() / "sub" / "target");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "precious");
  EXPECT_EQ(tk::call_int({"image", "width", "ferrith::window_icon"}), 255);
}

// Opening a dangling link for writing creates its target, so a write to tmp.ico would leave a new
// file behind even though the link itself looked unchanged.
class DanglingTmpIcoLink : public window_fixture {
 protected:
  void prepare_folder(const std::filesystem::path& folder) override {
    std::filesystem::create_symlink("made_through_the_link", folder / "tmp.ico");
  }
};

TEST_F(DanglingTmpIcoLink, NothingIsCreatedThroughIt) {
  EXPECT_TRUE(std::filesystem::is_symlink(folder() / "tmp.ico"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "made_through_the_link"));
}

TEST(IconData, HasTheProgramsFormat) {
  // Four characters encode three bytes: 359168 / 4 * 3 = 269376, less two for the "==" padding,
  // gives the 269374 bytes expected below.
  EXPECT_EQ(std::string_view(img).size(), 359168u);
  EXPECT_EQ(std::string_view(img).substr(359166), "==");
  std::vector<std::uint8_t> f = decode_base64(std::string_view(img, img_length));
  // An ASSERT, because the field reads below index straight into the vector, up to byte 57.
  ASSERT_EQ(f.size(), 269374u);
  // The format is little-endian: the low byte comes first. u32 joins two such halves and converts
  // before the shift, so the arithmetic stays unsigned.
  auto u16 = [&](std::size_t at) { return unsigned(f[at] | f[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
  struct field {
    const char* name;
    std::uint32_t got, want;
  };
  // The height byte 0 stands for 256, as one byte cannot hold it. The bitmap height is 512 because
  // it counts the colour rows and the mask rows. Colours take 255 * 256 * 4 = 261120 bytes and the
  // mask 32 * 256 = 8192; with the 40-byte header that makes 269352, and the 22 bytes before it
  // complete the file.
  const field fields[] = {
      {"reserved", u16(0), 0},      {"type", u16(2), 1},          {"count", u16(4), 1},
      {"width byte", f[6], 255},    {"height byte", f[7], 0},     {"colours", f[8], 0},
      {"reserved2", f[9], 0},       {"planes", u16(10), 1},       {"bits", u16(12), 32},
      {"bytes", u32(14), 269352},   {"offset", u32(18), 22},      {"header", u32(22), 40},
      {"bmp width", u32(26), 255},  {"bmp height", u32(30), 512}, {"bmp planes", u16(34), 1},
      {"bmp bits", u16(36), 32},    {"compression", u32(38), 0},  {"colour size", u32(42), 261120},
      {"x res", u32(46), 2835},     {"y res", u32(50), 2835},     {"palette", u32(54), 0},
  };
  for (const field& x : fields) EXPECT_EQ(x.got, x.want) << x.name;
  rgba_image image = decode_ico(f);
  EXPECT_EQ(image.width, 255);
  EXPECT_EQ(image.height, 256);
  // Byte 3 is the alpha of the first pixel.
  EXPECT_EQ(image.pixels[3], 0);  // the top-left corner is transparent
}

TEST(IconData, MalformedDataIsRefused) {
  // Three characters do not make a full group of four; the next input has the right length but a
  // character outside the alphabet.
  EXPECT_THROW(decode_base64("abc"), icon_error);
  EXPECT_THROW(decode_base64("ab!d"), icon_error);
  // One "=" means that the last group carries two bytes instead of three.
  EXPECT_EQ(decode_base64("aGk="), (std::vector<std::uint8_t>{'h', 'i'}));
  std::vector<std::uint8_t> f = decode_base64(std::string_view(img, img_length));
  // The headers survive the cut and still announce 269352 bytes of image data, so the decoder has
  // to compare that with what is really there. The three-byte input below is too short even for
  // the first six header bytes.
  f.resize(1000);
  EXPECT_THROW(decode_ico(f), icon_error);
  EXPECT_THROW(decode_ico({1, 2, 3}), icon_error);
}

}  // namespace
}  // namespace ferrith
