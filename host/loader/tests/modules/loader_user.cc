// Builds on loader_good's exports.
#include <orvik/module.h>
#include <orvik/printk.h>

extern "C" int good_add(int a, int b);
extern "C" int good_counter;

static int __init user_init(void) {
  _printk(KERN_INFO "loader_user: good_add gives %d\n", good_add(good_counter, 3));
  return 0;
}

static void __exit user_exit(void) {}

module_init(user_init);
module_exit(user_exit);
