/*
 * Asks the BIOS about hard disks 0x80 to 0x8F and fills the disk tables in setup_boot_params. For
 * each drive query_drive() builds an EDD record, kept while the table has room, and
 * read_mbr_signature() then uses that record's sector size to read the first sector. The edd
 * option on the command line turns off the signatures or the whole probe.
 */
#include <boot/cmdline.h>
#include <boot/setup/bios.h>
#include <boot/setup/format.h>
#include <boot/setup/probes.h>
#include <boot/setup/stage.h>
#include <boot/string.h>
#include <boot/unaligned.h>

namespace boot {

namespace {

constexpr u8 first_drive = 0x80;
constexpr u8 last_drive = 0x8F;
constexpr u16 edd_check_pattern = 0x55AA;
constexpr u16 edd_present_pattern = 0xAA55;
constexpr u16 drive_parameters_size = 74;
constexpr u32 bytes_per_sector_at = 0x18;
constexpr u32 default_sector_size = 512;
constexpr u32 signature_at = 0x1B8;
constexpr u32 boot_mark_at = 0x1FE;
constexpr u16 boot_mark = 0xAA55;

u16 load_u16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
void store_u16(u8* p, u16 value) {
  p[0] = static_cast<u8>(value);
  p[1] = static_cast<u8>(value >> 8);
}

// Functions 41h, 48h and 08h; false when the drive has no EDD support.
bool query_drive(u8 drive, edd_drive_record* record) {
  bios_regs request;
  bios_regs answer;
  bios_regs_init(&request);
  request.eax.h = 0x41;
  request.ebx.x = edd_check_pattern;
  request.edx.l = drive;
  bios_call(0x13, &request, &answer);
  // A BIOS with EDD answers with the two pattern bytes swapped.
  if (carry_set(answer) || answer.ebx.x != edd_present_pattern) return false;

  record->drive = drive;
  record->edd_version = answer.eax.h;
  record->interface_support = answer.ecx.x;
  // Function 48h reads the buffer's size from its first word, so it goes in before the call.
  store_u16(record->drive_parameters, drive_parameters_size);

  request.eax.h = 0x48;
  request.ds = far_segment(record->drive_parameters);
  request.esi.x = far_offset(record->drive_parameters);
  bios_call(0x13, &request, &answer);

  request.eax.h = 0x08;
  // ES:DI of 0:0 guards against BIOSes that mishandle function 08h otherwise.
  request.es = 0;
  request.edi.x = 0;
  bios_call(0x13, &request, &answer);
  if (!carry_set(answer)) {
    // CL bits 6 and 7 are cylinder bits 8 and 9: CH 0x10 with CL 0x7F gives cylinder 0x110 and 63
    // sectors.
    record->legacy_max_cylinder = static_cast<u16>(((answer.ecx.l & 0xC0) << 2) + answer.ecx.h);
    record->legacy_max_head = answer.edx.h;
    record->legacy_sectors_per_track = answer.ecx.l & 0x3F;
  }
  return true;
}

// The drive's first sector goes into the room above E, aligned in physical
// memory to its own size and ending at or below the loader's heap end.
void read_mbr_signature(u8 drive, const edd_drive_record& record) {
  u32 size = load_u16(record.drive_parameters + bytes_per_sector_at);
  if (size == 0) size = default_sector_size;
  // A size that is no power of two would align the buffer down into the
  // stage's own memory; one below 512 would leave the signature outside it.
  if (size < default_sector_size || (size & (size - 1)) != 0) return;
  const protocol_header& header = setup_boot_params.protocol_header;
  if (!(header.load_flags & load_flag_heap_end_set)) return;

  u32 segment_base = u32{setup_segment()} * 16;
  // With segment base 0x10000, stage end 0x5010 and size 512, 0x1520F rounds down to 0x15200, so
  // the offset is 0x5200. The alignment keeps the read from crossing a 64 KiB boundary.
  u32 linear = (segment_base + setup_memory_end() + size - 1) & (0 - size);
  u32 offset = linear - segment_base;
  if (offset + size > header.heap_end_offset) return;

  u8* sector = static_cast<u8*>(setup_pointer(static_cast<u16>(offset)));
  // The previous drive's sector may still be here; zeros keep it from passing for this one's if
  // the BIOS reports success without writing.
  for (u32 i = 0; i < size; ++i) sector[i] = 0;
  bios_regs regs;
  bios_regs_init(&regs);
  regs.eax.x = 0x0201;  // read one sector
  regs.ecx.x = 0x0001;  // cylinder 0, sector 1
  regs.edx.l = drive;
  regs.es = far_segment(sector);
  regs.ebx.x = far_offset(sector);
  bios_call(0x13, &regs, &regs);
  if (carry_set(regs)) return;

  u32 slot = drive - first_drive;
  setup_boot_params.mbr_signatures[slot] = load_u32(sector + signature_at);
  // The count is the last marked slot plus one, not a tally: if only drive 0x82 has the mark, it
  // is 3.
  if (load_u16(sector + boot_mark_at) == boot_mark) setup_boot_params.mbr_signature_count = static_cast<u8>(slot + 1);
}

}  // namespace

void probe_disks() {
  bool edd = true;
  bool signatures = true;
  // Just holds "skipmbr" and its terminator.
  char value[8];
  if (boot_cmdline_value("edd", value, sizeof value) > 0) {
    if (strcmp(value, "skipmbr") == 0 || strcmp(value, "skip") == 0) {
      signatures = false;
    } else if (strcmp(value, "off") == 0) {
      edd = false;
    }
  }
  bool quiet = boot_cmdline_flag("quiet") > 0;
  if (!edd) return;

  if (!quiet) setup_printf("Probing EDD (edd=off to disable)... ");
  for (u32 drive = first_drive; drive <= last_drive; ++drive) {
    edd_drive_record record{};
    if (query_drive(static_cast<u8>(drive), &record) && setup_boot_params.edd_count < edd_table_capacity) {
      setup_boot_params.edd_table[setup_boot_params.edd_count++] = record;
    }
    // Runs for drives without EDD too; their zeroed record leads to 512-byte sectors.
    if (signatures) read_mbr_signature(static_cast<u8>(drive), record);
  }
  if (!quiet) setup_printf("ok\n");
}

}  // namespace boot
