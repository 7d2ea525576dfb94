/*
 * A right press runs a Tcl command that calls back into C++, which builds the menu afresh and
 * posts it at the pointer.
 */
#include "context_menu.h"

#include "tk_layer.h"

namespace ferrith {
namespace {

void ensure_command() {
  // (Re)made for each interpreter; a cheap call.
  tk::create_command("ferrith::right_click_menu", [](const std::vector<std::string>& args) {
    create_right_click_menu(args.at(1), std::stoi(args.at(2)), std::stoi(args.at(3)));
    return tk::command_result{};  // not a break: the press reaches the widget's other bindings
  });
}

}  // namespace

void bind_right_click_menu(const std::string& widget) {
  ensure_command();
  // Tk fills in the widget path and the screen coordinates, which arrive as arguments 1 to 3.
  tk::call({"bind", widget, "<Button-3>", tk::list({"ferrith::right_click_menu", "%W", "%X", "%Y"})});
}

void create_right_click_menu(const std::string& widget, int x_root, int y_root) {
  const std::string menu = widget + ".right_click_menu";
  // A widget path can be used only once at a time, so creating the menu again would fail.
  if (tk::call_bool({"winfo", "exists", menu})) tk::call({"destroy", menu});
  tk::call({"menu", menu, "-tearoff", 0});
  tk::call({menu, "add", "command", "-label", "copy", "-command",
            tk::list({"event", "generate", widget, "<<Copy>>"})});
  tk::call({menu, "add", "command", "-label", "paste", "-command",
            tk::list({"event", "generate", widget, "<<Paste>>"})});
  tk::call({"tk_popup", menu, x_root, y_root});
}

}  // namespace ferrith
