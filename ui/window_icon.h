#pragma once
// Start-up step 3: the main window's icon from the program's icon data.
// Main thread only.

#include <string_view>

namespace ferrith {

// Writes the decoded icon data to "tmp.ico" in the working folder (created
// exclusively, never through a link), loads it as the icon of "." and deletes
// it. When an entry named "tmp.ico" already exists it is left untouched and the
// icon is set from the data in memory instead. Throws (std::runtime_error,
// tk::error) when the file cannot be created, written, loaded or deleted; a file
// it created is deleted before it throws.
void give_main_window_icon(std::string_view base64_icon);

}  // namespace ferrith
