// A well-formed module: parameters, attached text, exports, and data that
// needs every kind of relocation the loader applies.
#include <orvik/module.h>
#include <orvik/printk.h>

static int count = 7;
module_param(count, int, 0444);
MODULE_PARM_DESC(count, "How many");

static int secret = 1;
module_param(secret, int, 0);
MODULE_PARM_DESC(secret, "Not shown");

MODULE_DESCRIPTION("Loader test module");
MODULE_ALIAS("good-alias");

extern "C" {
int good_counter = 40;
}
EXPORT_SYMBOL(good_counter);

extern "C" int good_add(int a, int b) { return a + b; }

// Nobody exports it: a weak import is left at address 0.
extern "C" int optional_service(void) __attribute__((weak));
EXPORT_SYMBOL(good_add);

static int twice(int x) { return 2 * x; }
static int square(int x) { return x * x; }
// Function pointers in data: absolute relocations against .text.
static int (*const operations[])(int) = {twice, square};
static int scratch[16];

static int __init good_init(void) {
  for (int i = 0; i < 16; ++i) scratch[i] = operations[i % 2](i);
  _printk(KERN_INFO "loader_good: loaded count=%d secret=%d sum=%d%s\n", count, secret,
          scratch[14] + scratch[15] + good_add(good_counter, 2),
          optional_service != nullptr ? " optional" : "");
  return 0;
}

static void __exit good_exit(void) { _printk(KERN_INFO "loader_good: unloaded\n"); }

module_init(good_init);
module_exit(good_exit);
