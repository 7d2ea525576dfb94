#pragma once
// The theme layer: the main-window maker, the colour theme "solar" and the
// style keywords "primary", "warning" and "light" over Tk's themed widgets.
// Main thread only. Failures throw tk::error (or std::runtime_error).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk_layer.h"

namespace ferrith::theme {

// The colours of a theme, as Tk colour names.
struct colours {
  std::string primary, secondary, success, info, warning, danger, light, dark;
  std::string bg, fg, selectbg, selectfg, border, inputfg, inputbg, active;
};

// The colours of the named theme. Throws std::invalid_argument for an unknown name.
const colours& theme_colours(std::string_view themename);

// The eight settings of the main-window maker.
struct window_settings {
  std::string title;
  std::string themename;
  std::pair<int, int> size;
  std::pair<int, int> position;
  std::pair<int, int> minsize;
  std::pair<int, int> maxsize;
  std::optional<std::pair<bool, bool>> resizable;  // nullopt: left as Tk has it
  double alpha = 1.0;
};

// Makes the main window, in this order: (a) declares the process aware of the
// screen's resolution; (b) starts Tcl/Tk, whose root window "." is the main
// window; (c) sets the layer's own picture as the icon of "." and as the default
// icon of every later window; (d) title; (e) size; (f) position; (g) minimum
// size; (h) maximum size; (i) opacity; (j) the key bindings of the entry and
// button classes; (k) applies the theme (styles, fonts, classic widgets'
// colours). Returns the running session.
std::unique_ptr<tk::session> make_window(const window_settings& settings);

// The themed widget kinds the layer makes.
enum class widget_kind { label_frame, label, entry, button, progress_bar, frame, scrollbar };

// Makes a themed widget at `path` with Tk's `options`; with a style keyword
// ("primary", "warning", "light"), drawn in that keyword's colours.
// Returns the path.
std::string make_widget(widget_kind kind, const std::string& path, std::vector<tk::value> options,
                        std::string_view style_keyword = {});

// The ttk style name a keyword gives a widget kind, e.g. "primary.TButton".
std::string style_name(widget_kind kind, std::string_view style_keyword);

// Makes a scrolled text area: a themed frame at `frame_path` holding the classic
// text widget `frame_path + "." + text_name` with `text_options` and a vertical
// scroll bar at its right (`frame_path + ".scrollbar"`). The text area takes the
// theme's colours. The caller places the frame. Returns the text widget's path.
std::string make_scrolled_text(const std::string& frame_path, const std::string& text_name,
                               std::vector<tk::value> text_options);

}  // namespace ferrith::theme
