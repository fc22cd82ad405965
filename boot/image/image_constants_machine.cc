#include <boot/image_constants.h>

namespace boot {

// Zeros at link time: the image builder writes the values, computed from the
// carried kernel and its payload, into the file.
__attribute__((section(".rodata.image_constants"))) constexpr image_constants_record image_constants = {};

}  // namespace boot
