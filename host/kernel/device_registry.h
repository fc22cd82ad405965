// Inner state of the device tree, shared by the class services and the
// attribute files.
#pragma once

#include <orvik/device.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::devices {

struct attribute_file {
  std::string path;  // inside the device's directory: "name" or "group/name"
  uint16_t mode;
  device_attribute* plain;  // one of these two
  bin_attribute* binary;
  size_t size;  // of a binary file, fixed at creation
};

struct device_node {
  device* dev;
  std::string name;
  std::vector<attribute_file> files;
  unsigned active = 0;  // handlers running in this device's files
};

struct class_node {
  device_class* cls;
  std::string name;
  std::vector<std::unique_ptr<device_node>> devices;
};

struct registry {
  std::mutex lock;
  std::condition_variable idle;  // some device's active count dropped
  std::vector<std::unique_ptr<class_node>> classes;
  int fail_class_create = 0;
  int fail_device_create = 0;
};

registry& tree();

}  // namespace host::devices
