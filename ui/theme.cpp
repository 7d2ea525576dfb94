/*
 * Builds the main window and gives Tk's widgets one look. make_window starts the Tcl session and
 * then works on the root window ".", so whatever here calls Tk needs that session to be alive.
 * apply_theme spends one set of colours twice: on ttk styles, which themed widgets look up by
 * name, and on the option database, which classic widgets read when they are created. make_widget
 * and make_scrolled_text therefore come after make_window.
 */
#include "theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/platform.h"

namespace ferrith::theme {
namespace {

// Filled by position in the order colours declares its fields: the first row runs from primary to
// dark, the second from bg to active. All are strings, so a swapped pair would still compile and
// only show up as a wrong colour on screen.
const colours solar_colours{
    "#bc951a", "#94a2a4", "#44aca4", "#3f98d7", "#d05e2f", "#d95092", "#A9BDBD", "#073642",
    "#002B36", "#ffffff", "#0b5162", "#ffffff", "#00252e", "#A9BDBD", "#073642", "#002730",
};

// `colour` (#rrggbb) moved toward `target` (#rrggbb) by `t` in [0, 1].
std::string mix(const std::string& colour, const std::string& target, double t) {
  // Channel i is the two hex digits at offset 1 + 2 * i, after the "#". For example, "#bc951a"
  // moved 0.15 toward white gives red 188 * 0.85 + 255 * 0.15 = 198.05, rounded to 198, and the
  // whole colour becomes "#c6a53c".
  auto channel = [](const std::string& c, int i) { return std::stoi(c.substr(1 + 2 * i, 2), nullptr, 16); };
  // Exactly "#", six hex digits and the closing NUL. With t in [0, 1] a channel stays within 0 to
  // 255 and so never needs a third digit.
  char out[8];
  int v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = static_cast<int>(std::lround(channel(colour, i) * (1 - t) + channel(target, i) * t));
  }
  std::snprintf(out, sizeof out, "#%02x%02x%02x", v[0], v[1], v[2]);
  return out;
}

// The Tcl command that creates a widget of this kind; ttk_class gives the matching style name. A
// new kind needs a case in both, or it ends at the throw.
std::string ttk_command(widget_kind kind) {
  switch (kind) {
    case widget_kind::label_frame: return "ttk::labelframe";
    case widget_kind::label: return "ttk::label";
    case widget_kind::entry: return "ttk::entry";
    case widget_kind::button: return "ttk::button";
    case widget_kind::progress_bar: return "ttk::progressbar";
    case widget_kind::frame: return "ttk::frame";
    case widget_kind::scrollbar: return "ttk::scrollbar";
  }
  throw std::invalid_argument("unknown widget kind");
}

// Bars carry their orientation in the style name because ttk keeps a separate layout for each
// direction. Progress bars are named as horizontal only; scroll bars follow `vertical`.
std::string ttk_class(widget_kind kind, bool vertical = true) {
  switch (kind) {
    case widget_kind::label_frame: return "TLabelframe";
    case widget_kind::label: return "TLabel";
    case widget_kind::entry: return "TEntry";
    case widget_kind::button: return "TButton";
    case widget_kind::progress_bar: return "Horizontal.TProgressbar";
    case widget_kind::frame: return "TFrame";
    case widget_kind::scrollbar: return vertical ? "Vertical.TScrollbar" : "Horizontal.TScrollbar";
  }
  throw std::invalid_argument("unknown widget kind");
}

// The layer's own picture for later windows: a sun of the theme's primary
// colour on a transparent ground, drawn here so that nothing is loaded.
void set_default_icon() {
  constexpr int n = 64;
  // Starts with alpha 0 everywhere, so pixels the loop skips stay transparent.
  std::vector<std::uint8_t> rgba(n * n * 4, 0);
  // The centre lies between pixels, at 31.5 for 64, which keeps the picture symmetric.
  const double c = (n - 1) / 2.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double dx = x - c, dy = y - c;
      double r = std::sqrt(dx * dx + dy * dy);
      double angle = std::atan2(dy, dx);
      bool disc = r <= 17;
      // cos(8 * angle) peaks eight times per turn, giving eight rays. Above 0.55 the argument is
      // within about 57 degrees of a peak, so each ray spans about 14 degrees. Radii between 17
      // and 21 belong to neither shape and leave a clear ring around the disc.
      bool ray = r >= 21 && r <= 30 && std::cos(8 * angle) > 0.55;
      if (!disc && !ray) continue;
      std::uint8_t* p = &rgba[(y * n + x) * 4];
      p[0] = disc ? 0xd8 : 0xbc;
      p[1] = disc ? 0xad : 0x95;
      p[2] = disc ? 0x2a : 0x1a;
      p[3] = 0xff;
    }
  }
  // The photo has to exist under this name before photo_put_rgba can find it, and it is filled
  // before the window manager is given it as an icon.
  tk::call({"image", "create", "photo", "ferrith::default_icon", "-width", n, "-height", n});
  tk::photo_put_rgba("ferrith::default_icon", n, n, rgba.data());
  tk::call({"wm", "iconphoto", ".", "-default", "ferrith::default_icon"});
}

void bind_keys() {
  // Tcl passes the command's own name as args[0], so the widget path that Tk puts in place of %W
  // is args[1]. The `true` in the result becomes a Tcl break, which keeps the key from reaching
  // the bindings of the window and of "all".
  tk::create_command("ferrith::entry_select_all", [](const std::vector<std::string>& args) {
    const std::string& w = args.at(1);
    tk::call({w, "selection", "range", 0, "end"});
    tk::call({w, "icursor", "end"});
    return tk::command_result{"", true};
  });
  tk::create_command("ferrith::button_invoke", [](const std::vector<std::string>& args) {
    tk::call({args.at(1), "invoke"});
    return tk::command_result{"", true};
  });
  // Both cases are bound because Shift or Caps Lock turns the key's name into the capital letter.
  // Tk parses the script again on each key press, so it is built as a list to keep the command and
  // the path two separate words.
  for (const char* key : {"<Control-a>", "<Control-A>"}) {
    tk::call({"bind", "TEntry", key, tk::list({"ferrith::entry_select_all", "%W"})});
  }
  for (const char* key : {"<Key-Return>", "<KP_Enter>"}) {
    tk::call({"bind", "TButton", key, tk::list({"ferrith::button_invoke", "%W"})});
  }
  tk::call({"bind", "TButton", "<Key-space>", ""});
  platform::fix_text_bindings();
}

// `settings` alternates option names and values. They are stored in the theme in use at the time
// of the call, so apply_theme switches theme before its first call.
void style(const std::string& name, std::vector<tk::value> settings) {
  std::vector<tk::value> words{"ttk::style", "configure", name};
  for (auto& s : settings) words.push_back(std::move(s));
  tk::call(words);
}

// Like style, but each value is itself a list of alternating states and values, of which ttk takes
// the first whose state matches.
void style_map(const std::string& name, std::vector<tk::value> settings) {
  std::vector<tk::value> words{"ttk::style", "map", name};
  for (auto& s : settings) words.push_back(std::move(s));
  tk::call(words);
}

// Derives a button's whole look from one face colour: 15 % toward white under the pointer, 20 %
// toward black while pressed. A face of "#bc951a" gives "#c6a53c" and "#967715".
void button_style(const std::string& name, const std::string& face, const colours& c) {
  const std::string hover = mix(face, "#ffffff", 0.15);
  const std::string pressed = mix(face, "#000000", 0.2);
  style(name, {"-background", face, "-bordercolor", face, "-lightcolor", face, "-darkcolor", face,
               "-foreground", c.selectfg, "-focuscolor", c.selectfg, "-padding", "10 5", "-anchor", "center",
               "-relief", "raised"});
  // The order of states matters. A pressed button normally has the pointer over it and is active
  // too, so "pressed" must precede "active" or its colour would never show; "disabled" comes first
  // to win over both.
  style_map(name, {"-background", tk::list({"disabled", c.secondary, "pressed", pressed, "active", hover}),
                   "-bordercolor", tk::list({"pressed", pressed, "active", hover}),
                   "-lightcolor", tk::list({"pressed", pressed, "active", hover}),
                   "-darkcolor", tk::list({"pressed", pressed, "active", hover})});
}

void apply_theme(const std::string& name, const colours& c) {
  // Creating a theme that already exists is a Tcl error, so the names are checked first; a second
  // call then only restates the settings.
  bool known = false;
  for (const std::string& t : tk::split_list(tk::call({"ttk::style", "theme", "names"}))) known |= t == name;
  // A child of clam takes its elements and layouts, not its settings: every
  // setting that shows is restated below.
  if (!known) tk::call({"ttk::style", "theme", "create", name, "-parent", "clam"});
  // Must precede the style calls, which would otherwise change the theme that was in use before.
  tk::call({"ttk::style", "theme", "use", name});
  platform::fit_default_fonts();

  // "." is the root style: an option that a more specific style leaves unset is taken from here.
  // Clam draws its bevels in the light and dark colours, so giving both the background colour
  // flattens them.
  style(".", {"-background", c.bg, "-foreground", c.fg, "-bordercolor", c.border, "-darkcolor", c.bg,
              "-lightcolor", c.bg, "-troughcolor", c.inputbg, "-selectbackground", c.selectbg,
              "-selectforeground", c.selectfg, "-fieldbackground", c.inputbg, "-insertcolor", c.inputfg,
              "-focuscolor", c.primary, "-font", "TkDefaultFont"});
  style_map(".", {"-foreground", tk::list({"disabled", c.secondary})});
  style("TFrame", {"-background", c.bg});
  style("TLabelframe", {"-background", c.bg, "-bordercolor", c.selectbg, "-lightcolor", c.bg, "-darkcolor", c.bg,
                        "-relief", "groove", "-borderwidth", 1});
  style("TLabelframe.Label", {"-background", c.bg, "-foreground", c.fg});
  style("TLabel", {"-background", c.bg, "-foreground", c.fg});
  style("light.TLabel", {"-background", c.bg, "-foreground", c.light});
  style("primary.TLabel", {"-background", c.bg, "-foreground", c.primary});
  style("warning.TLabel", {"-background", c.bg, "-foreground", c.warning});
  style("TEntry", {"-fieldbackground", c.inputbg, "-foreground", c.inputfg, "-insertcolor", c.inputfg,
                   "-bordercolor", c.border, "-lightcolor", c.inputbg, "-darkcolor", c.inputbg, "-padding", 5,
                   "-selectbackground", c.selectbg, "-selectforeground", c.selectfg});
  // The focused entry is marked by colour alone, its border and inner line turning primary; the
  // sizes stay the same, so nothing shifts.
  style_map("TEntry", {"-bordercolor", tk::list({"focus", c.primary}), "-lightcolor", tk::list({"focus", c.primary})});
  // The plain button uses the secondary colour; the keyword styles differ from it only in the face
  // handed to button_style.
  button_style("TButton", c.secondary, c);
  button_style("primary.TButton", c.primary, c);
  button_style("warning.TButton", c.warning, c);
  button_style("light.TButton", c.light, c);
  for (const char* bar : {"Horizontal.TProgressbar", "Vertical.TProgressbar"}) {
    style(bar, {"-background", c.primary, "-troughcolor", c.inputbg, "-bordercolor", c.border,
                "-lightcolor", c.primary, "-darkcolor", c.primary});
  }
  for (const char* bar : {"Vertical.TScrollbar", "Horizontal.TScrollbar"}) {
    style(bar, {"-background", c.dark, "-troughcolor", c.bg, "-bordercolor", c.border, "-arrowcolor", c.inputfg,
                "-lightcolor", c.dark, "-darkcolor", c.dark});
    style_map(bar, {"-background", tk::list({"active", c.selectbg})});
  }

  // Classic widgets take their colours from the option database.
  tk::call({".", "configure", "-background", c.bg});
  // The option database is consulted only when a widget is created. The root window already
  // exists, hence the direct configure above, and classic widgets made before these lines would
  // keep Tk's own colours.
  auto option = [](const char* pattern, const std::string& v) { tk::call({"option", "add", pattern, v}); };
  option("*Toplevel.background", c.bg);
  option("*Label.background", c.bg);
  option("*Label.foreground", c.fg);
  option("*Text.background", c.inputbg);
  option("*Text.foreground", c.inputfg);
  option("*Text.insertBackground", c.inputfg);
  option("*Text.selectBackground", c.selectbg);
  option("*Text.selectForeground", c.selectfg);
  option("*Text.inactiveSelectBackground", c.selectbg);  // else an unfocused selection is light grey
  option("*Text.highlightBackground", c.border);
  option("*Text.highlightColor", c.primary);
  option("*Text.borderWidth", "0");
  option("*Text*Font", "TkDefaultFont");
  option("*Menu.background", c.inputbg);
  option("*Menu.foreground", c.fg);
  option("*Menu.activeBackground", c.selectbg);
  option("*Menu.activeForeground", c.selectfg);
}

}  // namespace

// Names are matched exactly, including case. The reference is to a static object, so callers may
// keep it.
const colours& theme_colours(std::string_view themename) {
  if (themename == "solar") return solar_colours;
  throw std::invalid_argument("unknown theme");
}

std::unique_ptr<tk::session> make_window(const window_settings& s) {
  // Looked up first, so an unknown theme name throws before the process or the screen has been
  // touched. Should a later step throw, the unique_ptr closes the session on the way out.
  const colours& c = theme_colours(s.themename);
  // Has to come before Tk opens its first window, since Windows fixes how a process is scaled by
  // then.
  platform::declare_dpi_aware();                  // (a)
  auto session = std::make_unique<tk::session>();  // (b)
  set_default_icon();                              // (c)
  tk::call({"wm", "title", ".", s.title});         // (d)
  tk::call({"wm", "geometry", ".", std::to_string(s.size.first) + "x" + std::to_string(s.size.second)});  // (e)
  // The sign is always "+", so a negative coordinate gives for example "+-8+0", which Tk reads as
  // 8 pixels beyond the left edge. A leading "-" would instead measure from the right edge.
  tk::call({"wm", "geometry", ".", "+" + std::to_string(s.position.first) + "+" + std::to_string(s.position.second)});  // (f)
  tk::call({"wm", "minsize", ".", s.minsize.first, s.minsize.second});  // (g)
  tk::call({"wm", "maxsize", ".", s.maxsize.first, s.maxsize.second});  // (h)
  if (s.resizable) {
    tk::call({"wm", "resizable", ".", s.resizable->first ? 1 : 0, s.resizable->second ? 1 : 0});
  }
  tk::call({"wm", "attributes", ".", "-alpha", s.alpha});  // (i)
  bind_keys();                                             // (j)
  apply_theme(s.themename, c);                             // (k)
  return session;
}

// With "primary" a progress bar becomes "primary.Horizontal.TProgressbar". For whatever that name
// leaves unset, ttk drops the part before the first dot and looks again, so a keyword without a
// style of its own still gets the base look.
std::string style_name(widget_kind kind, std::string_view style_keyword) {
  std::string base = ttk_class(kind);
  if (style_keyword.empty()) return base;
  return std::string(style_keyword) + "." + base;
}

std::string make_widget(widget_kind kind, const std::string& path, std::vector<tk::value> options,
                        std::string_view style_keyword) {
  std::vector<tk::value> words{ttk_command(kind), path};
  for (auto& o : options) words.push_back(std::move(o));
  // Added after the caller's options, so the keyword wins over a -style among them: Tk lets the
  // last of two equal options stand.
  if (!style_keyword.empty()) {
    words.push_back("-style");
    words.push_back(style_name(kind, style_keyword));
  }
  tk::call(words);
  return path;
}

std::string make_scrolled_text(const std::string& frame_path, const std::string& text_name,
                               std::vector<tk::value> text_options) {
  // The frame comes first because Tk refuses a child whose parent does not exist. A frame ".r"
  // with text name "t" yields ".r.t" and ".r.scrollbar", so the text must not be named
  // "scrollbar".
  make_widget(widget_kind::frame, frame_path, {});
  const std::string text = frame_path + "." + text_name;
  const std::string bar = frame_path + ".scrollbar";
  std::vector<tk::value> words{"text", text};
  for (auto& o : text_options) words.push_back(std::move(o));
  // Text and bar refer to each other: the text reports its visible range to the bar's "set", and
  // the bar moves the text through "yview". The bar may be named here before it exists because the
  // command runs only when the view is updated.
  words.push_back("-yscrollcommand");
  words.push_back(tk::list({bar, "set"}));
  tk::call(words);
  make_widget(widget_kind::scrollbar, bar, {"-orient", "vertical", "-command", tk::list({text, "yview"})});
  // The bar is packed before the text because the packer hands out space in that order; in a
  // narrow frame the text shrinks and the bar keeps its width.
  tk::call({"pack", bar, "-side", "right", "-fill", "y"});
  tk::call({"pack", text, "-side", "left", "-fill", "both", "-expand", 1});
  return text;
}

}  // namespace ferrith::theme
