// The administrator's side of the framework: configuring and tearing down
// devices by hand, through the table the framework core registered.
#pragma once

#include <tessal/tessal.h>

#include <string>
#include <vector>

namespace host {

// The minor number, or a negative error: -19 without the framework loaded.
int tessal_configure(const std::string& driver, const std::vector<int>& options);
int tessal_teardown(int minor);
// Null for an unknown minor number or without the framework.
tessal_device* tessal_device_at(int minor);

}  // namespace host
