#pragma once
// Browse: the folder chooser. Main thread only.

namespace ferrith {

// Opens Tk's folder chooser (`tk_chooseDirectory`, no options). A cancelled
// chooser leaves the folder field as it was; a chosen folder replaces the whole
// text of the field. Throws tk::error.
void browse_directory();

}  // namespace ferrith
