// A module's image: its allocated sections laid out in one executable
// mapping, imports bound and checked against their recorded versions,
// relocations applied, and its record and tables found.
#pragma once

#include <orvik/module.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "loader/elf_object.h"
#include "loader/module_loader.h"

namespace host {

struct memory_deleter {
  size_t size;
  void operator()(uint8_t* memory) const;
};
using module_memory = std::unique_ptr<uint8_t, memory_deleter>;

struct loaded_module {
  std::string name;
  module_memory memory{nullptr, memory_deleter{0}};
  size_t size = 0;
  module* record = nullptr;
  std::span<kernel_symbol> exports;
  std::span<kernel_param> parameters;
  std::span<_ddebug> debug_sites;
  std::vector<std::string> info;
  std::set<std::string> uses;

  uintptr_t start() const { return reinterpret_cast<uintptr_t>(memory.get()); }
};

// The export of a loaded module with this name, or null; `owner` gets the
// module's name.
using module_export_lookup =
    std::function<const kernel_symbol*(std::string_view name, std::string& owner)>;

// Builds `result` from the object; on failure the error names the fault and
// `result.name` is set once the module record has been read.
load_result build_module_image(const elf_object& object, const module_export_lookup& module_exports,
                               loaded_module& result);

}  // namespace host
