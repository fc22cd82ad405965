#include "admin.h"

#include <orvik/errno.h>
#include <orvik/export.h>
#include <tessal/tessal_admin.h>

#include <mutex>

namespace host {
namespace {

std::mutex admin_lock;
const tessal_admin_ops* admin;

}  // namespace

int tessal_configure(const std::string& driver, const std::vector<int>& options) {
  if (options.size() > tessal_max_options) return -EINVAL;
  std::lock_guard guard(admin_lock);
  if (!admin) return -ENODEV;
  return admin->configure(driver.c_str(), options.data(), static_cast<int>(options.size()));
}

int tessal_teardown(int minor) {
  std::lock_guard guard(admin_lock);
  return admin ? admin->teardown(minor) : -ENODEV;
}

tessal_device* tessal_device_at(int minor) {
  std::lock_guard guard(admin_lock);
  return admin ? admin->device(minor) : nullptr;
}

}  // namespace host

extern "C" int tessal_admin_register(const struct tessal_admin_ops* ops) {
  std::lock_guard guard(host::admin_lock);
  if (host::admin) return -EBUSY;
  host::admin = ops;
  return 0;
}
EXPORT_SYMBOL(tessal_admin_register);

extern "C" void tessal_admin_unregister(const struct tessal_admin_ops* ops) {
  std::lock_guard guard(host::admin_lock);
  if (host::admin == ops) host::admin = nullptr;
}
EXPORT_SYMBOL(tessal_admin_unregister);
