// Display mode selection of the 16-bit stage: the request in the header's
// video_mode, the interactive menu, and the description of the chosen
// display in setup_boot_params (screen_info, edid_info).
#pragma once

namespace boot {

// The last probe before the switch to protected mode; runs once per boot.
// Resets the setup heap and keeps only the screen copy and the mode lists in
// it.
void choose_video_mode();

}  // namespace boot
