// C2 register reads and the flash programming sequences.
#include <orvik/delay.h>
#include <orvik/errno.h>

#include "c2port_bus.h"

int c2port_read_register(struct c2port_device* port, uint8_t reg, uint8_t* value) {
  c2port_write_ar(port, reg);
  return c2port_read_dr(port, value);
}

int c2port_enable_flash_programming(struct c2port_device* port) {
  c2port_write_ar(port, C2PORT_FPCTL);
  int ret = c2port_write_dr(port, 0x02);
  if (ret < 0) return ret;
  ret = c2port_write_dr(port, 0x01);
  if (ret < 0) return ret;
  // The target needs 20 ms before it takes flash commands.
  for (int i = 0; i < 25; ++i) udelay(1000);
  return 0;
}

// Waits for the target's reply to what was sent and checks that it accepts.
// Every reply is read, so that the one a command finds is its own.
static int c2port_reply(struct c2port_device* port) {
  int ret = c2port_wait_output_ready(port);
  if (ret < 0) return ret;
  uint8_t reply;
  ret = c2port_read_dr(port, &reply);
  if (ret < 0) return ret;
  return reply == C2PORT_COMMAND_OK ? 0 : -EBUSY;
}

// A byte the target did not take ends the sequence: it would take the bytes
// that follow for other steps, and the polls need not show it.
static int c2port_send_flash_byte(struct c2port_device* port, uint8_t byte) {
  int ret = c2port_write_dr(port, byte);
  if (ret < 0) return ret;
  return c2port_wait_input_idle(port);
}

static int c2port_command_head(struct c2port_device* port, uint8_t code) {
  c2port_write_ar(port, C2PORT_FPDAT);
  int ret = c2port_send_flash_byte(port, code);
  if (ret < 0) return ret;
  return c2port_reply(port);
}

int c2port_erase_device(struct c2port_device* port) {
  int ret = c2port_command_head(port, C2PORT_DEVICE_ERASE);
  if (ret < 0) return ret;
  static const uint8_t arming[] = {0xDE, 0xAD, 0xA5};
  for (uint8_t byte : arming) {
    ret = c2port_send_flash_byte(port, byte);
    if (ret < 0) return ret;
  }
  return c2port_reply(port);
}

// Command head, then the 16-bit offset high byte first and the length.
static int c2port_block_head(struct c2port_device* port, uint8_t code, loff_t offset,
                             uint32_t length) {
  int ret = c2port_command_head(port, code);
  if (ret < 0) return ret;
  ret = c2port_send_flash_byte(port, static_cast<uint8_t>(offset >> 8));
  if (ret < 0) return ret;
  ret = c2port_send_flash_byte(port, static_cast<uint8_t>(offset));
  if (ret < 0) return ret;
  ret = c2port_send_flash_byte(port, static_cast<uint8_t>(length));
  if (ret < 0) return ret;
  return c2port_reply(port);
}

ssize_t c2port_read_block(struct c2port_device* port, char* buffer, loff_t offset, uint32_t count) {
  loff_t size = c2port_flash_size(port->ops);
  if (offset >= size) return 0;
  loff_t n = count < C2PORT_BLOCK_MAX ? count : C2PORT_BLOCK_MAX;
  if (size - offset < n) n = size - offset;
  if (n == 0) return 0;

  int ret = c2port_block_head(port, C2PORT_BLOCK_READ, offset, static_cast<uint32_t>(n));
  if (ret < 0) return ret;
  for (loff_t i = 0; i < n; ++i) {
    ret = c2port_wait_output_ready(port);
    if (ret < 0) return ret;
    uint8_t byte;
    ret = c2port_read_dr(port, &byte);
    if (ret < 0) return ret;
    buffer[i] = static_cast<char>(byte);
  }
  return static_cast<ssize_t>(n);
}

ssize_t c2port_write_block(struct c2port_device* port, const char* buffer, loff_t offset,
                           uint32_t count) {
  loff_t n = count < C2PORT_BLOCK_MAX ? count : C2PORT_BLOCK_MAX;
  loff_t size = c2port_flash_size(port->ops);
  if (size - offset < n) n = size - offset;
  if (offset >= size) return -EINVAL;

  int ret = c2port_block_head(port, C2PORT_BLOCK_WRITE, offset, static_cast<uint32_t>(n));
  if (ret < 0) return ret;
  for (loff_t i = 0; i < n; ++i) {
    ret = c2port_send_flash_byte(port, static_cast<uint8_t>(buffer[i]));
    if (ret < 0) return ret;
  }
  ret = c2port_reply(port);
  if (ret < 0) return ret;
  return static_cast<ssize_t>(n);
}
