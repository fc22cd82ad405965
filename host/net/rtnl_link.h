// Link types and link requests, as the administrator's tools make them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct link_request {
  std::string kind;
  std::string name;                             // empty: the kind's pattern, "<kind>%d"
  std::optional<std::vector<uint8_t>> address;  // the address attribute's payload
};

struct link_result {
  int error = 0;     // 0 or a negative error number
  std::string name;  // the new device's name
};

// Creates a device of the link type; -95 for a kind nobody registered.
link_result create_link(const link_request& request);
// Removes a device made through a link type; -19 for an unknown name, -95
// for a device that no link type owns.
int remove_link(const std::string& name);
// Kinds of the registered link types, in registration order.
std::vector<std::string> link_kinds();

}  // namespace host
