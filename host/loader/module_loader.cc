#include "loader/module_loader.h"

#include <orvik/errno.h>
#include <orvik/module.h>
#include <orvik/printk.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "kernel/export_table.h"
#include "loader/elf_object.h"

namespace host {
namespace {

// Larger modules than this are taken for a corrupt size field.
constexpr uint64_t max_module_size = 64u << 20;

struct memory_deleter {
  size_t size;
  void operator()(uint8_t* memory) const { munmap(memory, size); }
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

template <typename T>
std::optional<std::span<T>> table_in(uint8_t* base, const std::vector<uint32_t>& placement,
                                     const elf_object& object, std::string_view name,
                                     std::string& error) {
  const auto index = object.find_section(name);
  if (!index) return std::span<T>{};
  const auto& section = object.sections()[*index];
  if ((section.flags & elf::flag_alloc) == 0 || section.size % sizeof(T) != 0 ||
      placement[*index] % alignof(T) != 0) {
    error = "malformed table in section " + std::string(name);
    return std::nullopt;
  }
  return std::span<T>{reinterpret_cast<T*>(base + placement[*index]), section.size / sizeof(T)};
}

bool name_terminated(const char* name, size_t size) {
  return std::memchr(name, '\0', size) != nullptr;
}

// Everything between reading the object and running the load routine.
class module_builder {
 public:
  module_builder(const elf_object& object, loaded_module& result)
      : object_(object), result_(result) {}

  load_result build() {
    if (auto status = identify(); !status.ok()) return status;
    if (auto status = check_sections(); !status.ok()) return status;
    if (auto status = lay_out(); !status.ok()) return status;
    if (auto status = read_versions(); !status.ok()) return status;
    if (auto status = resolve_symbols(); !status.ok()) return status;
    if (auto status = relocate(); !status.ok()) return status;
    if (auto status = read_record(); !status.ok()) return status;
    return read_tables();
  }

 private:
  load_result malformed(std::string message) { return failure(-ENOEXEC, std::move(message)); }

  load_result check_sections() {
    const auto sections = object_.sections();
    for (uint32_t i = 0; i < sections.size(); ++i) {
      const auto type = sections[i].type;
      if (type == elf::section_init_array || type == elf::section_fini_array ||
          type == elf::section_preinit_array || object_.section_name(i).starts_with(".ctors") ||
          object_.section_name(i).starts_with(".dtors")) {
        return malformed("section " + std::string(object_.section_name(i)) +
                         ": modules have no global constructors or destructors");
      }
    }
    return {};
  }

  load_result lay_out() {
    const auto sections = object_.sections();
    placement_.assign(sections.size(), 0);
    uint64_t size = 0;
    for (uint32_t i = 0; i < sections.size(); ++i) {
      const auto& section = sections[i];
      if ((section.flags & elf::flag_alloc) == 0) continue;
      const uint64_t alignment = section.alignment > 1 ? section.alignment : 1;
      size = (size + alignment - 1) & ~(alignment - 1);
      placement_[i] = static_cast<uint32_t>(size);
      size += section.size;
      if (size > max_module_size) {
        return malformed("section " + std::string(object_.section_name(i)) + " is too large");
      }
    }
    const size_t mapped = std::max<size_t>(size, 1);
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return failure(-ENOMEM, "no memory for the module");
    result_.memory = module_memory(static_cast<uint8_t*>(memory), memory_deleter{mapped});
    result_.size = mapped;
    for (uint32_t i = 0; i < sections.size(); ++i) {
      if ((sections[i].flags & elf::flag_alloc) == 0) continue;
      const auto bytes = object_.section_bytes(i);
      std::copy(bytes.begin(), bytes.end(), base() + placement_[i]);
    }
    return {};
  }

  load_result read_versions() {
    const auto index = object_.find_section(ORVIK_VERSIONS_SECTION);
    if (!index) return malformed("no version table");
    const auto bytes = object_.section_bytes(*index);
    if (bytes.size() % sizeof(modversion_info) != 0) return malformed("malformed version table");
    for (size_t at = 0; at < bytes.size(); at += sizeof(modversion_info)) {
      modversion_info entry;
      std::memcpy(&entry, bytes.data() + at, sizeof(entry));
      if (!name_terminated(entry.name, sizeof(entry.name))) {
        return malformed("malformed version table");
      }
      versions_[entry.name] = entry.crc;
    }
    const auto layout = versions_.find(ORVIK_MODULE_LAYOUT_SYMBOL);
    if (layout == versions_.end()) return malformed("no version for " ORVIK_MODULE_LAYOUT_SYMBOL);
    if (layout->second != orvik_module_layout_crc()) {
      return failure(-EINVAL, "disagrees about version of symbol " ORVIK_MODULE_LAYOUT_SYMBOL);
    }
    return {};
  }

  // The address of every symbol; imports bound to exports.
  load_result resolve_symbols() {
    const auto symbols = object_.symbols();
    const auto sections = object_.sections();
    addresses_.assign(symbols.size(), 0);
    usable_.assign(symbols.size(), true);
    for (size_t i = 1; i < symbols.size(); ++i) {
      const auto& symbol = symbols[i];
      const std::string name(object_.symbol_name(symbol));
      const uint16_t index = symbol.section_index;
      if (index == elf::index_undefined) {
        if (auto status = bind(symbol, name, addresses_[i]); !status.ok()) return status;
      } else if (index == elf::index_absolute) {
        addresses_[i] = symbol.value;
      } else if (index == elf::index_common) {
        return malformed("common symbol " + name + " (build modules with -fno-common)");
      } else if (index >= sections.size()) {
        return malformed("symbol " + name + " has bad section index " + std::to_string(index));
      } else if ((sections[index].flags & elf::flag_alloc) == 0) {
        usable_[i] = false;
      } else if (symbol.value > sections[index].size) {
        return malformed("symbol " + name + " lies outside its section");
      } else {
        addresses_[i] = reinterpret_cast<uintptr_t>(base()) + placement_[index] + symbol.value;
      }
    }
    return {};
  }

  load_result bind(const elf::symbol& symbol, const std::string& name, uintptr_t& address) {
    if (symbol.binding() == elf::bind_local) return malformed("undefined local symbol " + name);
    const kernel_symbol* found = find_host_export(name);
    std::string owner;
    if (found == nullptr) {
      if (const auto entry = state().exports.find(name); entry != state().exports.end()) {
        found = entry->second.symbol;
        owner = entry->second.owner;
      }
    }
    if (found == nullptr) {
      if (symbol.binding() == elf::bind_weak) return {};
      return failure(-ENOENT, "Unknown symbol " + name);
    }
    const auto version = versions_.find(name);
    if (version == versions_.end()) return failure(-EINVAL, "no symbol version for " + name);
    if (version->second != found->crc) {
      return failure(-EINVAL, "disagrees about version of symbol " + name);
    }
    if (!owner.empty()) result_.uses.insert(owner);
    address = reinterpret_cast<uintptr_t>(found->address);
    return {};
  }

  load_result relocate() {
    const auto sections = object_.sections();
    for (uint32_t i = 0; i < sections.size(); ++i) {
      if (sections[i].type != elf::section_rel) continue;
      const auto& target = sections[sections[i].info];
      if ((target.flags & elf::flag_alloc) == 0) continue;
      const std::string where(object_.section_name(i));
      for (const auto& entry : object_.relocations(i)) {
        if (entry.offset > target.size || target.size - entry.offset < 4) {
          return malformed(where + ": relocation offset " + std::to_string(entry.offset) +
                           " out of range");
        }
        if (entry.symbol_index() >= addresses_.size()) {
          return malformed(where + ": relocation names symbol " +
                           std::to_string(entry.symbol_index()) + " of " +
                           std::to_string(addresses_.size()));
        }
        if (!usable_[entry.symbol_index()]) {
          return malformed(where + ": relocation against a section that is not loaded");
        }
        uint8_t* place = base() + placement_[sections[i].info] + entry.offset;
        uint32_t value;
        std::memcpy(&value, place, sizeof(value));
        const uint32_t symbol = static_cast<uint32_t>(addresses_[entry.symbol_index()]);
        switch (entry.type()) {
          case elf::reloc_none:
            continue;
          case elf::reloc_32:
            value += symbol;
            break;
          case elf::reloc_pc32:
          case elf::reloc_plt32:
            value += symbol - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place));
            break;
          default:
            return malformed(where + ": unsupported relocation type " +
                             std::to_string(entry.type()));
        }
        std::memcpy(place, &value, sizeof(value));
      }
    }
    return {};
  }

  // The record is read from the file first, so every later message can name
  // the module.
  load_result identify() {
    const auto index = object_.find_section(ORVIK_MODULE_SECTION);
    if (!index) return malformed("no module record");
    record_index_ = *index;
    const auto& section = object_.sections()[record_index_];
    const auto bytes = object_.section_bytes(record_index_);
    module record;
    if ((section.flags & elf::flag_alloc) == 0 || section.type != elf::section_progbits ||
        bytes.size() != sizeof(record)) {
      return malformed("malformed module record");
    }
    std::memcpy(&record, bytes.data(), sizeof(record));
    if (record.magic != ORVIK_MODULE_MAGIC || !name_terminated(record.name, sizeof(record.name)) ||
        record.name[0] == '\0') {
      return malformed("malformed module record");
    }
    result_.name = record.name;
    return {};
  }

  load_result read_record() {
    if (placement_[record_index_] % alignof(module) != 0) {
      return malformed("malformed module record");
    }
    result_.record = reinterpret_cast<module*>(base() + placement_[record_index_]);
    return {};
  }

  load_result read_tables() {
    std::string error;
    auto exports = table_in<kernel_symbol>(base(), placement_, object_, ORVIK_EXPORT_SECTION, error);
    auto parameters = table_in<kernel_param>(base(), placement_, object_, ORVIK_PARAM_SECTION, error);
    auto sites = table_in<_ddebug>(base(), placement_, object_, ORVIK_DYNDBG_SECTION, error);
    if (!exports || !parameters || !sites) return malformed(error);
    for (const auto& symbol : *exports) {
      if (!name_terminated(symbol.name, sizeof(symbol.name))) {
        return malformed("malformed export table");
      }
    }
    for (const auto& parameter : *parameters) {
      if (parameter.name == nullptr || parameter.ops == nullptr || parameter.ops->set == nullptr ||
          parameter.ops->get == nullptr || parameter.argument == nullptr) {
        return malformed("malformed parameter record");
      }
    }
    result_.exports = *exports;
    result_.parameters = *parameters;
    result_.debug_sites = *sites;
    for (auto& site : result_.debug_sites) site.flags &= ~_DPRINTK_FLAGS_PRINT;
    if (const auto index = object_.find_section(ORVIK_MODINFO_SECTION)) {
      const auto bytes = object_.section_bytes(*index);
      std::string text(bytes.begin(), bytes.end());
      for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\0', at), text.size());
        if (end > at) result_.info.push_back(text.substr(at, end - at));
        at = end + 1;
      }
    }
    return {};
  }

  uint8_t* base() { return result_.memory.get(); }

  const elf_object& object_;
  loaded_module& result_;
  uint32_t record_index_ = 0;
  std::vector<uint32_t> placement_;
  std::map<std::string, uint32_t, std::less<>> versions_;
  std::vector<uintptr_t> addresses_;
  std::vector<bool> usable_;
};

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
  std::memcpy(aligned.data(), image.data(), image.size());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(aligned.data()),
                                       image.size());

  std::unique_lock lock(state().mutex);
  std::string error;
  const auto object = elf_object::parse(bytes, error);
  if (!object) return report(label, failure(-ENOEXEC, error));

  auto entry = std::make_unique<loaded_module>();
  if (auto status = module_builder(*object, *entry).build(); !status.ok()) {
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
