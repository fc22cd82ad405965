// The stub's only output path: the firmware console, reached through
// stub_system_table.
//
// A message may begin with the byte 0x01 and a level character: "0" to "7"
// give its level, "c" marks a continuation line without one; any other byte
// after 0x01 is printed as text.
#pragma once

#include <boot/efi/status.h>
#include <boot/efi/types.h>

namespace boot {

// A levelled message prints only when its level is below this; 4 after
// "quiet", 10 after efi=debug. Initialised data, so every start sees 7.
extern s32 stub_message_level;

// Hands a NUL-terminated string to OutputString; returns the firmware status.
EFI_STATUS console_write_utf16(const CHAR16* text);
// UTF-8 to UTF-16 in chunks of at most 127 units, each LF sent as CR LF.
// A byte that does not start a valid sequence goes out as the unit of its
// value, so malformed text reaches the console byte by byte.
void console_write_utf8(const char* text);
// Formats into 256 bytes and prints after "EFI stub: " when levelled. Returns
// 0 when filtered out, the length when printed whole, -1 when cut (then
// "[Message truncated]\n" follows).
s32 stub_log(const char* format, ...);

}  // namespace boot
