// Port I/O. On the machine these are single instructions; here each access
// is a call into the host, which hands it to the device model that claims
// the port.
#pragma once

#include <stdint.h>

extern "C" {
uint8_t orvik_inb(uint16_t port);
uint16_t orvik_inw(uint16_t port);
uint32_t orvik_inl(uint16_t port);
void orvik_outb(uint8_t value, uint16_t port);
void orvik_outw(uint16_t value, uint16_t port);
void orvik_outl(uint32_t value, uint16_t port);
void orvik_insb(uint16_t port, void* buffer, unsigned long count);
void orvik_insw(uint16_t port, void* buffer, unsigned long count);
void orvik_outsb(uint16_t port, const void* buffer, unsigned long count);
void orvik_outsw(uint16_t port, const void* buffer, unsigned long count);
}

static inline uint8_t inb(unsigned long port) { return orvik_inb((uint16_t)port); }
static inline uint16_t inw(unsigned long port) { return orvik_inw((uint16_t)port); }
static inline uint32_t inl(unsigned long port) { return orvik_inl((uint16_t)port); }
static inline void outb(uint8_t value, unsigned long port) { orvik_outb(value, (uint16_t)port); }
static inline void outw(uint16_t value, unsigned long port) { orvik_outw(value, (uint16_t)port); }
static inline void outl(uint32_t value, unsigned long port) { orvik_outl(value, (uint16_t)port); }
// The pausing forms wait for slow ISA devices; the models need no pause.
static inline uint8_t inb_p(unsigned long port) { return inb(port); }
static inline void outb_p(uint8_t value, unsigned long port) { outb(value, port); }
static inline void insb(unsigned long port, void* buffer, unsigned long count) {
  orvik_insb((uint16_t)port, buffer, count);
}
static inline void insw(unsigned long port, void* buffer, unsigned long count) {
  orvik_insw((uint16_t)port, buffer, count);
}
static inline void outsb(unsigned long port, const void* buffer, unsigned long count) {
  orvik_outsb((uint16_t)port, buffer, count);
}
static inline void outsw(unsigned long port, const void* buffer, unsigned long count) {
  orvik_outsw((uint16_t)port, buffer, count);
}
