#include <boot/efi/measured_boot.h>

namespace boot {

const measured_event measured_events[2] = {
    {9, 0x8f3b22ec, 13, "Orvik initrd"},
    {9, 0x8f3b22ed, 26, "LOADED_IMAGE::LoadOptions"},
};

}  // namespace boot
