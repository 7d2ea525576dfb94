#pragma once
// The right-click menu with "copy" and "paste". Main thread only.

#include <string>

namespace ferrith {

// Binds "<Button-3>" on `widget` to create_right_click_menu with the event's
// widget and pointer position. Throws tk::error.
void bind_right_click_menu(const std::string& widget);

// Builds a new pop-up menu, a child of `widget` without a tear-off line, with
// "copy" and "paste", which generate <<Copy>> and <<Paste>> on `widget`, and
// posts it at the screen position `x_root`, `y_root`. A menu left from an
// earlier press on the same widget is destroyed first. Throws tk::error.
void create_right_click_menu(const std::string& widget, int x_root, int y_root);

}  // namespace ferrith
