// BIOS services of the 16-bit setup stage: the register image of one call
// and the call itself. Services report failure through the carry flag of the
// returned image, which every request starts with set.
#pragma once

#include <boot/types.h>

#if defined(BOOT_HOSTED)
#include <functional>
#include <vector>
#endif

namespace boot {

// One general register: E is the whole, X its low 16 bits, L and H the two
// low bytes (little-endian).
union bios_register {
  u32 e;
  u16 x;
  struct {
    u8 l;
    u8 h;
  };
};
static_assert(sizeof(bios_register) == 4);

// The order in which pushal stores the general registers, then the segment
// registers and the flags, so the image loads and stores as one block. The
// esp slot is never loaded.
struct bios_regs {
  bios_register edi;
  bios_register esi;
  bios_register ebp;
  bios_register esp;
  bios_register ebx;
  bios_register edx;
  bios_register ecx;
  bios_register eax;
  u16 gs;
  u16 fs;
  u16 es;
  u16 ds;
  u32 eflags;
};
static_assert(sizeof(bios_regs) == 44);
static_assert(offsetof(bios_regs, edi) == 0x00);
static_assert(offsetof(bios_regs, esi) == 0x04);
static_assert(offsetof(bios_regs, ebp) == 0x08);
static_assert(offsetof(bios_regs, esp) == 0x0C);
static_assert(offsetof(bios_regs, ebx) == 0x10);
static_assert(offsetof(bios_regs, edx) == 0x14);
static_assert(offsetof(bios_regs, ecx) == 0x18);
static_assert(offsetof(bios_regs, eax) == 0x1C);
static_assert(offsetof(bios_regs, gs) == 0x20);
static_assert(offsetof(bios_regs, fs) == 0x22);
static_assert(offsetof(bios_regs, es) == 0x24);
static_assert(offsetof(bios_regs, ds) == 0x26);
static_assert(offsetof(bios_regs, eflags) == 0x28);

inline constexpr u32 flag_carry = 0x1;

inline bool carry_set(const bios_regs& regs) { return (regs.eflags & flag_carry) != 0; }

// All zero, then the carry set and the interrupt flag clear, DS and ES the
// setup segment, FS and GS as they are now.
void bios_regs_init(bios_regs* regs);

// Runs BIOS interrupt vector with the request's registers and, when result
// is given (it may be request itself), stores the registers as the service
// left them.
void bios_call(u8 vector, const bios_regs* request, bios_regs* result);

#if defined(BOOT_HOSTED)
// The host's stand-in BIOS: every call is recorded with its request, then
// the service (when set) changes the image as a BIOS would. A call nobody
// answers leaves the image as it was, carry set.
struct bios_request {
  u8 vector;
  bios_regs regs;
};

struct fake_bios {
  std::vector<bios_request> requests;
  std::function<void(u8 vector, bios_regs& regs)> service;
};

extern fake_bios bios;
#endif

}  // namespace boot
