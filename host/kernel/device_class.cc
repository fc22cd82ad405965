// Classes and class devices: creation builds a device's attribute files from
// its class's default groups; removal takes them away once no handler runs
// in them any more.
#include <orvik/device.h>
#include <orvik/err.h>
#include <orvik/export.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "kernel/cpu.h"
#include "kernel/device_registry.h"
#include "kernel/identity.h"

namespace host::devices {

// The registry is built on the first call, so code that runs during static initialisation can
// already use it. Its lock guards the classes, their devices, the active counts and the two
// injected faults.
registry& tree() {
  static registry instance;
  return instance;
}

namespace {

// Hands out the injected error and clears it, so one request fails one creation; 0 means that none
// is pending. The caller holds the registry lock.
int take_fault(int& pending) {
  int error = pending;
  pending = 0;
  return error;
}

// Files of every attribute of the groups; false when two share a path.
bool build_files(const attribute_group* const* groups, std::vector<attribute_file>& files) {
  for (; groups != nullptr && *groups != nullptr; ++groups) {
    const attribute_group& group = **groups;
    // An attribute "state" in a group named "power" gets the path "power/state"; an unnamed group
    // puts its attributes directly into the device's directory.
    std::string prefix = group.name != nullptr ? std::string(group.name) + "/" : "";
    for (attribute** a = group.attrs; a != nullptr && *a != nullptr; ++a) {
      // The attribute is the first member of its device_attribute.
      auto* plain = reinterpret_cast<device_attribute*>(*a);
      // Path and mode are copied, but the attribute itself is kept by pointer and must outlive the
      // device.
      files.push_back({prefix + (*a)->name, (*a)->mode, plain, nullptr, 0});
    }
    for (bin_attribute** b = group.bin_attrs; b != nullptr && *b != nullptr; ++b)
      files.push_back({prefix + (*b)->attr.name, (*b)->attr.mode, nullptr, *b, (*b)->size});
  }
  // Whole paths are compared across the groups, so "a/size" and "size" can coexist, while two
  // unnamed groups that both hold "size" make the creation fail.
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = i + 1; j < files.size(); ++j)
      if (files[i].path == files[j].path) return false;
  return true;
}

// The printers name a class device "<class> <device>".
std::string name_device(const device* dev) {
  std::string name = dev->kobj.name != nullptr ? dev->kobj.name : "(unnamed)";
  return dev->cls != nullptr ? std::string(dev->cls->name) + " " + name : name;
}
[[maybe_unused]] const bool namer_installed = (set_device_namer(name_device), true);

// Waits, with the registry locked, until no handler runs in the device.
void drain(std::unique_lock<std::mutex>& held, device_node& node) {
  // The wait gives up the lock, so callers first take the node out of the registry; otherwise new
  // handlers could keep starting. The condition looks at this node's own count because idle is
  // shared by the devices. A handler that removes its own device would wait here for itself.
  tree().idle.wait(held, [&] { return node.active == 0; });
}

}  // namespace

}  // namespace host::devices

using namespace host::devices;

extern "C" device_class* class_create(module* owner, const char* name) {
  host::might_sleep("class_create");
  if (name == nullptr) return static_cast<device_class*>(ERR_PTR(-EINVAL));
  registry& r = tree();
  std::lock_guard held(r.lock);
  if (int error = take_fault(r.fail_class_create)) return static_cast<device_class*>(ERR_PTR(error));
  for (const auto& c : r.classes)
    if (c->name == name) return static_cast<device_class*>(ERR_PTR(-EEXIST));
  auto node = std::make_unique<class_node>();
  node->name = name;
  // The class borrows its name from the node. The node stays put on the heap when the unique_ptr
  // moves into the registry, so the pointer remains valid. The link back to the node is what
  // device_create and device_unregister follow.
  node->cls = new device_class{node->name.c_str(), owner, nullptr, node.get()};
  device_class* cls = node->cls;
  r.classes.push_back(std::move(node));
  return cls;
}
EXPORT_SYMBOL(class_create);

extern "C" void class_destroy(device_class* cls) {
  if (IS_ERR_OR_NULL(cls)) return;
  registry& r = tree();
  std::unique_lock held(r.lock);
  auto found = std::find_if(r.classes.begin(), r.classes.end(),
                            [&](const auto& c) { return c->cls == cls; });
  if (found == r.classes.end()) return;
  // Once the class is out of the registry its paths no longer resolve, so no new handler can start
  // while drain gives up the lock. Devices still in the class are removed with it.
  std::unique_ptr<class_node> node = std::move(*found);
  r.classes.erase(found);
  for (auto& d : node->devices) {
    drain(held, *d);
    delete d->dev;
  }
  delete cls;
}
EXPORT_SYMBOL(class_destroy);

extern "C" device* device_create(device_class* cls, device* parent, uint32_t devt, void* drvdata,
                                 const char* format, ...) {
  host::might_sleep("device_create");
  if (IS_ERR_OR_NULL(cls) || format == nullptr) return static_cast<device*>(ERR_PTR(-EINVAL));
  va_list arguments;
  va_start(arguments, format);
  char name[64];
  int length = std::vsnprintf(name, sizeof name, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the full name needs, so a name of 63 characters fits and one of
  // 64 is refused rather than cut. An empty name is refused too.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof name)
    return static_cast<device*>(ERR_PTR(-EINVAL));

  registry& r = tree();
  std::lock_guard held(r.lock);
  if (int error = take_fault(r.fail_device_create)) return static_cast<device*>(ERR_PTR(error));
  auto* owner = static_cast<class_node*>(cls->host);
  for (const auto& d : owner->devices)
    if (d->name == name) return static_cast<device*>(ERR_PTR(-EEXIST));
  auto node = std::make_unique<device_node>();
  node->name = name;
  // This runs before the device is allocated, so a path clash leaves just the node, which its
  // unique_ptr frees. The groups are read here, so they must be set on the class before the device
  // is created.
  if (!build_files(cls->dev_groups, node->files)) return static_cast<device*>(ERR_PTR(-EEXIST));
  node->dev = new device{{node->name.c_str()}, parent, cls, devt, drvdata, node.get()};
  device* dev = node->dev;
  owner->devices.push_back(std::move(node));
  return dev;
}
EXPORT_SYMBOL(device_create);

extern "C" void device_unregister(device* dev) {
  host::might_sleep("device_unregister");
  if (IS_ERR_OR_NULL(dev)) return;
  registry& r = tree();
  std::unique_lock held(r.lock);
  // The device's class is read before the search, so dev must still be alive at this point.
  auto* owner = static_cast<class_node*>(dev->cls->host);
  auto found = std::find_if(owner->devices.begin(), owner->devices.end(),
                            [&](const auto& d) { return d->dev == dev; });
  if (found == owner->devices.end()) return;
  std::unique_ptr<device_node> node = std::move(*found);
  owner->devices.erase(found);
  drain(held, *node);
  delete dev;
}
EXPORT_SYMBOL(device_unregister);
