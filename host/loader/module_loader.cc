#include "loader/module_loader.h"

#include <orvik/errno.h>
#include <orvik/module.h>
#include <orvik/printk.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/export_table.h"
#include "loader/elf_object.h"
#include "loader/module_image.h"

namespace host {
namespace {


struct module_export {
  const kernel_symbol* symbol;
  std::string owner;
};

struct module_range {
  uintptr_t start;
  uintptr_t end;
  std::string name;
};

// Built on first use, since services register observers while the host
// program starts.
struct loader_state {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<loaded_module>> modules;
  std::map<std::string, module_export, std::less<>> exports;
  std::vector<unload_observer> observers;
  // Address ranges have their own lock: services that module code calls
  // (allocation tracking) look them up while the loader runs a load routine.
  std::mutex range_mutex;
  std::vector<module_range> ranges;
};

loader_state& state() {
  static loader_state instance;
  return instance;
}

loaded_module* find_loaded(std::string_view name) {
  for (auto& entry : state().modules) {
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

load_result failure(int error, std::string message) {
  return {error, std::move(message)};
}


load_result set_parameters(loaded_module& entry, std::string_view arguments) {
  size_t at = 0;
  while (at < arguments.size()) {
    at = arguments.find_first_not_of(" \t\n", at);
    if (at == std::string_view::npos) break;
    const size_t end = std::min(arguments.find_first_of(" \t\n", at), arguments.size());
    const std::string word(arguments.substr(at, end - at));
    at = end;
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    auto parameter = std::find_if(entry.parameters.begin(), entry.parameters.end(),
                                  [&](const kernel_param& p) { return name == p.name; });
    if (parameter == entry.parameters.end()) {
      return failure(-ENOENT, "unknown parameter '" + name + "'");
    }
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    const int error = parameter->ops->set(value.c_str(), &*parameter);
    if (error < 0) {
      return failure(error, "invalid value '" + value + "' for parameter '" + name + "'");
    }
  }
  return {};
}

void add_range(const loaded_module& entry) {
  std::lock_guard lock(state().range_mutex);
  state().ranges.push_back({entry.start(), entry.start() + entry.size, entry.name});
}

void remove_range(const loaded_module& entry) {
  std::lock_guard lock(state().range_mutex);
  std::erase_if(state().ranges, [&](const module_range& range) { return range.start == entry.start(); });
}

void notify_unloaded(const loaded_module& entry) {
  for (auto observer : state().observers) observer(entry.name, entry.start(), entry.start() + entry.size);
}

load_result report(const std::string& name, load_result result) {
  if (!result.ok()) {
    _printk(KERN_ERR "%s: %s (error %d)\n", name.c_str(), result.message.c_str(), result.error);
  }
  return result;
}

// `label` names the object in messages until its module record is read.
load_result load(std::span<const uint8_t> image, std::string_view arguments,
                 const std::string& label) {
  // The ELF records are read in place: give them an aligned copy.
  std::vector<uint32_t> aligned((image.size() + 3) / 4);
  if (!image.empty()) std::memcpy(aligned.data(), image.data(), image.size());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(aligned.data()),
                                       image.size());

  std::unique_lock lock(state().mutex);
  std::string error;
  const auto object = elf_object::parse(bytes, error);
  if (!object) return report(label, failure(-ENOEXEC, error));

  auto entry = std::make_unique<loaded_module>();
  const module_export_lookup module_exports = [](std::string_view name, std::string& owner) {
    const auto found = state().exports.find(name);
    if (found == state().exports.end()) return static_cast<const kernel_symbol*>(nullptr);
    owner = found->second.owner;
    return found->second.symbol;
  };
  if (auto status = build_module_image(*object, module_exports, *entry); !status.ok()) {
    return report(entry->name.empty() ? label : entry->name, status);
  }
  if (find_loaded(entry->name) != nullptr) {
    return report(entry->name, failure(-EEXIST, "module " + entry->name + " is already loaded"));
  }
  for (const auto& symbol : entry->exports) {
    std::string owner;
    if (find_host_export(symbol.name) != nullptr) {
      owner = "the host";
    } else if (auto found = state().exports.find(symbol.name); found != state().exports.end()) {
      owner = found->second.owner;
    }
    if (!owner.empty()) {
      return report(entry->name, failure(-ENOEXEC, std::string("exports duplicate symbol ") +
                                                      symbol.name + " (owned by " + owner + ")"));
    }
  }
  if (auto status = set_parameters(*entry, arguments); !status.ok()) {
    return report(entry->name, status);
  }

  add_range(*entry);
  const int status = entry->record->init != nullptr ? entry->record->init() : 0;
  if (status < 0) {
    notify_unloaded(*entry);
    remove_range(*entry);
    return report(entry->name, failure(status, "load routine failed with error " +
                                                   std::to_string(status)));
  }
  for (const auto& symbol : entry->exports) {
    state().exports[symbol.name] = {&symbol, entry->name};
  }
  state().modules.push_back(std::move(entry));
  return {};
}

}  // namespace

load_result load_module(const std::string& path, std::string_view arguments) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return failure(-ENOENT, "cannot open " + path);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  return load(image, arguments, path.substr(path.rfind('/') + 1));
}

load_result load_module_image(std::span<const uint8_t> image, std::string_view arguments) {
  return load(image, arguments, "module");
}

load_result unload_module(std::string_view name) {
  std::unique_lock lock(state().mutex);
  loaded_module* entry = find_loaded(name);
  if (entry == nullptr) {
    return failure(-ENOENT, "module " + std::string(name) + " is not loaded");
  }
  for (const auto& other : state().modules) {
    if (other->uses.contains(entry->name)) {
      return failure(-EBUSY, "module " + entry->name + " is in use by " + other->name);
    }
  }
  if (entry->record->exit == nullptr && entry->record->init != nullptr) {
    return failure(-EBUSY, "module " + entry->name + " has no unload routine");
  }
  if (entry->record->exit != nullptr) entry->record->exit();
  std::erase_if(state().exports,
                [&](const auto& item) { return item.second.owner == entry->name; });
  notify_unloaded(*entry);
  remove_range(*entry);
  std::erase_if(state().modules, [&](const auto& item) { return item.get() == entry; });
  return {};
}

std::vector<std::string> loaded_modules() {
  std::unique_lock lock(state().mutex);
  std::vector<std::string> names;
  for (const auto& entry : state().modules) names.push_back(entry->name);
  return names;
}

bool module_loaded(std::string_view name) {
  std::unique_lock lock(state().mutex);
  return find_loaded(name) != nullptr;
}

std::vector<parameter_view> module_parameters(std::string_view name) {
  std::unique_lock lock(state().mutex);
  std::vector<parameter_view> views;
  const loaded_module* entry = find_loaded(name);
  if (entry == nullptr) return views;
  for (const auto& parameter : entry->parameters) {
    if (parameter.perm == 0) continue;
    char text[ORVIK_PARAM_TEXT_SIZE] = {};
    const int length = parameter.ops->get(text, &parameter);
    views.push_back({parameter.name,
                     std::string(text, static_cast<size_t>(std::clamp(length, 0, ORVIK_PARAM_TEXT_SIZE - 1))),
                     parameter.perm});
  }
  return views;
}

std::vector<std::string> module_info(std::string_view name, std::string_view tag) {
  std::unique_lock lock(state().mutex);
  std::vector<std::string> values;
  const loaded_module* entry = find_loaded(name);
  if (entry == nullptr) return values;
  const std::string prefix = std::string(tag) + "=";
  for (const auto& item : entry->info) {
    if (item.starts_with(prefix)) values.push_back(item.substr(prefix.size()));
  }
  return values;
}

std::vector<std::string> module_uses(std::string_view name) {
  std::unique_lock lock(state().mutex);
  const loaded_module* entry = find_loaded(name);
  if (entry == nullptr) return {};
  return {entry->uses.begin(), entry->uses.end()};
}

void* find_module_export(std::string_view symbol) {
  std::unique_lock lock(state().mutex);
  const auto found = state().exports.find(symbol);
  return found == state().exports.end() ? nullptr : found->second.symbol->address;
}

std::string module_owning(uintptr_t address) {
  std::lock_guard lock(state().range_mutex);
  for (const auto& range : state().ranges) {
    if (address >= range.start && address < range.end) return range.name;
  }
  return {};
}

void add_unload_observer(unload_observer observer) {
  std::unique_lock lock(state().mutex);
  state().observers.push_back(observer);
}

void visit_debug_sites(const std::function<void(const std::string& module, _ddebug& site)>& visit) {
  std::unique_lock lock(state().mutex);
  for (const auto& entry : state().modules) {
    for (auto& site : entry->debug_sites) visit(entry->name, site);
  }
}

}  // namespace host
