// A C2 port on one I/O port register: bit 0 the clock, bit 1 the data level
// driven while bit 2 is set, bit 3 connects the lines, bit 4 reads the data
// pin. The flash geometry comes from the parameters.
#include <orvik/c2port.h>
#include <orvik/err.h>
#include <orvik/io.h>
#include <orvik/module.h>
#include <orvik/moduleparam.h>

#define GPIO_CLOCK 0x01
#define GPIO_DATA_OUT 0x02
#define GPIO_DRIVE 0x04
#define GPIO_CONNECT 0x08
#define GPIO_DATA_IN 0x10

static int io = 0x2e0;
module_param(io, int, 0444);
static int block_size = 512;
module_param(block_size, int, 0444);
static int blocks = 32;
module_param(blocks, int, 0444);

static uint8_t gpio_latch = GPIO_CLOCK;
static struct c2port_device* gpio_port;

static void gpio_put(uint8_t bits, int on) {
  gpio_latch = static_cast<uint8_t>(on ? gpio_latch | bits : gpio_latch & ~bits);
  outb(gpio_latch, io);
}

static void gpio_set_access(struct c2port_device*, int on) { gpio_put(GPIO_CONNECT, on); }
static void gpio_set_data_dir(struct c2port_device*, int dir) { gpio_put(GPIO_DRIVE, dir == 0); }
static int gpio_get_data(struct c2port_device*) { return (inb(io) & GPIO_DATA_IN) != 0; }
static void gpio_set_data(struct c2port_device*, int level) { gpio_put(GPIO_DATA_OUT, level); }
static void gpio_set_clock(struct c2port_device*, int level) { gpio_put(GPIO_CLOCK, level); }

static struct c2port_hw_ops gpio_ops = {
    0, 0, gpio_set_access, gpio_set_data_dir, gpio_get_data, gpio_set_data, gpio_set_clock};

static int __init gpio_init(void) {
  gpio_ops.block_size = static_cast<uint16_t>(block_size);
  gpio_ops.blocks_num = static_cast<uint16_t>(blocks);
  gpio_port = c2port_device_register("gpio", &gpio_ops, nullptr);
  if (IS_ERR(gpio_port)) return static_cast<int>(PTR_ERR(gpio_port));
  return 0;
}

static void __exit gpio_exit(void) { c2port_device_unregister(gpio_port); }

module_init(gpio_init);
module_exit(gpio_exit);
