/*
 * Puts the folder the user picks into the directory entry; an empty answer, from cancelling,
 * changes nothing.
 */
#include "folder_chooser.h"

#include "main_window.h"
#include "tk_layer.h"

namespace ferrith {

void browse_directory() {
  const std::string answer = tk::call({"tk_chooseDirectory"});
  if (answer.empty()) return;
  tk::call({widgets::entry_directory, "delete", 0, "end"});
  tk::call({widgets::entry_directory, "insert", 0, answer});
}

}  // namespace ferrith
