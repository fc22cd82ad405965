#include <boot/efi/graphics_request.h>

namespace boot {

graphics_request_record graphics_request;

}  // namespace boot
