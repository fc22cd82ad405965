// The C2 wire protocol and the flash programming sequences built on it.
// Every routine runs with the port's mutex held and neither sleeps nor prints.
#pragma once

#include <orvik/c2port.h>
#include <orvik/types.h>

// C2 registers.
#define C2PORT_DEVICEID 0x00
#define C2PORT_REVID 0x01
#define C2PORT_FPCTL 0x02
#define C2PORT_FPDAT 0xB4

// Flash commands and the reply that accepts one.
#define C2PORT_DEVICE_ERASE 0x03
#define C2PORT_BLOCK_READ 0x06
#define C2PORT_BLOCK_WRITE 0x07
#define C2PORT_COMMAND_OK 0x0D

// Status bits of an address read.
#define C2PORT_INBUSY 0x02
#define C2PORT_OUTREADY 0x01

// A block read or write moves at most this many bytes.
#define C2PORT_BLOCK_MAX 128

// Offsets travel as 16 bits.
#define C2PORT_FLASH_LIMIT 65536

void c2port_strobe_ck(struct c2port_device* port);
void c2port_write_ar(struct c2port_device* port, uint8_t address);
int c2port_read_ar(struct c2port_device* port, uint8_t* value);
int c2port_read_dr(struct c2port_device* port, uint8_t* value);
int c2port_write_dr(struct c2port_device* port, uint8_t value);
int c2port_wait_input_idle(struct c2port_device* port);
int c2port_wait_output_ready(struct c2port_device* port);
void c2port_reset_pulse(struct c2port_device* port);

int c2port_read_register(struct c2port_device* port, uint8_t reg, uint8_t* value);
int c2port_enable_flash_programming(struct c2port_device* port);
int c2port_erase_device(struct c2port_device* port);
ssize_t c2port_read_block(struct c2port_device* port, char* buffer, loff_t offset, uint32_t count);
ssize_t c2port_write_block(struct c2port_device* port, const char* buffer, loff_t offset,
                           uint32_t count);

// block_size x blocks_num as a signed 32-bit number.
inline int c2port_flash_size(const struct c2port_hw_ops* ops) {
  return static_cast<int>(uint32_t{ops->block_size} * ops->blocks_num);
}
