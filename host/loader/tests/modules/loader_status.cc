// Its load routine returns what the parameter says.
#include <orvik/module.h>
#include <orvik/printk.h>

static int status = 0;
module_param(status, int, 0444);

extern "C" int status_probe(void) { return status; }
EXPORT_SYMBOL(status_probe);

static int __init status_init(void) {
  _printk(KERN_INFO "loader_status: load routine returns %d\n", status);
  return status;
}

static void __exit status_exit(void) {}

module_init(status_init);
module_exit(status_exit);
