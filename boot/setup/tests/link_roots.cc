// The routines setup_main calls, kept as roots of a trial link
// of the 16-bit objects: every reference they make must resolve there, and
// nothing may need a runtime library.
#include <boot/early_console.h>
#include <boot/halt.h>
#include <boot/port_io.h>
#include <boot/setup/console.h>
#include <boot/setup/format.h>
#include <boot/setup/heap.h>
#include <boot/setup/probes.h>
#include <boot/setup/processor_check.h>
#include <boot/setup/video.h>
#include <boot/setup/protected_mode.h>

extern "C" __attribute__((used, section(".setup_roots"))) void (*const setup_roots[])() = {
    reinterpret_cast<void (*)()>(boot::early_console_setup),
    reinterpret_cast<void (*)()>(boot::halt_forever),
    reinterpret_cast<void (*)()>(boot::port_read_byte),
    reinterpret_cast<void (*)()>(boot::port_write_byte),
    reinterpret_cast<void (*)()>(boot::port_write_word),
    reinterpret_cast<void (*)()>(boot::setup_print),
    reinterpret_cast<void (*)()>(boot::setup_printf),
    reinterpret_cast<void (*)()>(boot::setup_heap_alloc),
    reinterpret_cast<void (*)()>(boot::setup_heap_free),
    reinterpret_cast<void (*)()>(boot::setup_heap_reset),
    reinterpret_cast<void (*)()>(boot::check_processor),
    reinterpret_cast<void (*)()>(boot::probe_memory),
    reinterpret_cast<void (*)()>(boot::probe_keyboard),
    reinterpret_cast<void (*)()>(boot::probe_ist),
    reinterpret_cast<void (*)()>(boot::probe_power_bios),
    reinterpret_cast<void (*)()>(boot::probe_disks),
    reinterpret_cast<void (*)()>(boot::choose_video_mode),
    reinterpret_cast<void (*)()>(boot::enter_protected_mode),
};
