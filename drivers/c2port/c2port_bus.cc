// C2 frames: clock strobes, the four frame types and the status polls.
#include <orvik/delay.h>
#include <orvik/errno.h>
#include <orvik/irqflags.h>

#include "c2port_bus.h"

// Tries of a WAIT and of the input-idle poll, and of the output-ready poll.
#define C2PORT_WAIT_TRIES 20
#define C2PORT_OUTPUT_TRIES 10000

void c2port_strobe_ck(struct c2port_device* port) {
  // The low phase must stay short: a long one resets the target.
  local_irq_disable();
  port->ops->set_clock(port, 0);
  udelay(1);
  port->ops->set_clock(port, 1);
  local_irq_enable();
  udelay(1);
}

static void c2port_send_bit(struct c2port_device* port, int bit) {
  port->ops->set_data(port, bit);
  c2port_strobe_ck(port);
}

static void c2port_send_byte(struct c2port_device* port, uint8_t byte) {
  for (int i = 0; i < 8; ++i) c2port_send_bit(port, (byte >> i) & 1);
}

static uint8_t c2port_receive_byte(struct c2port_device* port) {
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) {
    v = static_cast<uint8_t>(v >> 1);
    c2port_strobe_ck(port);
    if (port->ops->get_data(port)) v |= 0x80;
  }
  return v;
}

// A frame begins with START on the released line, then the host drives the
// two instruction bits.
static void c2port_start(struct c2port_device* port, int first, int second) {
  c2port_strobe_ck(port);
  port->ops->set_data_dir(port, 0);
  c2port_send_bit(port, first);
  c2port_send_bit(port, second);
}

// The target holds the line low until it is ready. On a timeout the frame is
// left without its STOP; the next frame starts with its own START.
static int c2port_wait(struct c2port_device* port) {
  for (int i = 0; i < C2PORT_WAIT_TRIES; ++i) {
    c2port_strobe_ck(port);
    if (port->ops->get_data(port)) return 0;
    udelay(1);
  }
  return -EIO;
}

void c2port_write_ar(struct c2port_device* port, uint8_t address) {
  c2port_start(port, 1, 1);
  c2port_send_byte(port, address);
  port->ops->set_data_dir(port, 1);
  c2port_strobe_ck(port);
}

int c2port_read_ar(struct c2port_device* port, uint8_t* value) {
  c2port_start(port, 0, 1);
  port->ops->set_data_dir(port, 1);
  *value = c2port_receive_byte(port);
  c2port_strobe_ck(port);
  return 0;
}

int c2port_read_dr(struct c2port_device* port, uint8_t* value) {
  c2port_start(port, 0, 0);
  c2port_send_bit(port, 0);  // length: one byte
  c2port_send_bit(port, 0);
  port->ops->set_data_dir(port, 1);
  int ret = c2port_wait(port);
  if (ret < 0) return ret;
  *value = c2port_receive_byte(port);
  c2port_strobe_ck(port);
  return 0;
}

int c2port_write_dr(struct c2port_device* port, uint8_t value) {
  c2port_start(port, 1, 0);
  c2port_send_bit(port, 0);  // length: one byte
  c2port_send_bit(port, 0);
  c2port_send_byte(port, value);
  port->ops->set_data_dir(port, 1);
  int ret = c2port_wait(port);
  if (ret < 0) return ret;
  c2port_strobe_ck(port);
  return 0;
}

int c2port_wait_input_idle(struct c2port_device* port) {
  for (int i = 0; i < C2PORT_WAIT_TRIES; ++i) {
    uint8_t status;
    c2port_read_ar(port, &status);
    if (!(status & C2PORT_INBUSY)) return 0;
    udelay(1);
  }
  return -EIO;
}

int c2port_wait_output_ready(struct c2port_device* port) {
  for (int i = 0; i < C2PORT_OUTPUT_TRIES; ++i) {
    uint8_t status;
    c2port_read_ar(port, &status);
    if (status & C2PORT_OUTREADY) return 0;
    udelay(1);
  }
  return -EIO;
}

void c2port_reset_pulse(struct c2port_device* port) {
  local_irq_disable();
  port->ops->set_clock(port, 0);
  udelay(25);
  port->ops->set_clock(port, 1);
  local_irq_enable();
  udelay(1);
}
