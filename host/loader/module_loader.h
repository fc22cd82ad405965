// Loading and unloading modules: the host's stand-in for the kernel proper's
// module loader. A module is an ELF32 i386 relocatable object built by
// kernel_module(); its imports bind by name against the host's exports and
// the exports of modules already loaded, each checked against the version
// checksum recorded in the module.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _ddebug;

namespace host {

struct load_result {
  int error = 0;        // 0, or the negative error number of the failure
  std::string message;  // what failed, naming the symbol or the fault
  bool ok() const { return error == 0; }
};

// `arguments`: "name=value" words separated by blanks, one per parameter.
load_result load_module(const std::string& path, std::string_view arguments = {});
load_result load_module_image(std::span<const uint8_t> image, std::string_view arguments = {});
// Runs the unload routine; refused while another module uses the exports.
load_result unload_module(std::string_view name);

// Names of the loaded modules, in load order.
std::vector<std::string> loaded_modules();
bool module_loaded(std::string_view name);

struct parameter_view {
  std::string name;
  std::string value;
  uint16_t mode;
};
// The module's parameters that its mode shows; empty for an unknown module.
std::vector<parameter_view> module_parameters(std::string_view name);
// The values of one tag of the module's attached text ("alias", "parm", ...).
std::vector<std::string> module_info(std::string_view name, std::string_view tag);
// The modules whose exports the module binds.
std::vector<std::string> module_uses(std::string_view name);

// The address of a loaded module's export, for tests that call module
// routines directly; null when no loaded module exports the name.
void* find_module_export(std::string_view symbol);

// Name of the loaded module whose memory holds `address`, or empty.
std::string module_owning(uintptr_t address);

// Called with the module's name and memory range after its unload routine
// (or a failed load routine) ran, before its memory goes away.
using unload_observer = void (*)(const std::string& name, uintptr_t start, uintptr_t end);
void add_unload_observer(unload_observer observer);

// Calls `visit` for every debug-site descriptor of every loaded module, with
// the loader's lock held (so no module comes or goes meanwhile).
void visit_debug_sites(const std::function<void(const std::string& module, _ddebug& site)>& visit);

}  // namespace host
