// The version text of the kernel proper the image carries, which
// version_string_offset points at. Its room is one size for every image, so
// that the text never moves what follows it. The text itself is written
// for each image at configure time.
#include "kernel_version_text.h"

extern "C" __attribute__((section(".data.version_text"), used)) const char
    kernel_version_text[KERNEL_VERSION_TEXT_SIZE] = KERNEL_VERSION_TEXT;
