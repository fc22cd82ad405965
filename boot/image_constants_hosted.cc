#include <boot/image_constants.h>

namespace boot {

image_constants_record image_constants;

}  // namespace boot
