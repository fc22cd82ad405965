#include "loader/module_image.h"

#include <orvik/errno.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "kernel/export_table.h"

namespace host {
namespace {

// Larger modules than this are taken for a corrupt size field.
constexpr uint64_t max_module_size = 64u << 20;

load_result failure(int error, std::string message) { return {error, std::move(message)}; }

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

class module_builder {
 public:
  module_builder(const elf_object& object, const module_export_lookup& module_exports,
                 loaded_module& result)
      : object_(object), module_exports_(module_exports), result_(result) {}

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
    if (found == nullptr) found = module_exports_(name, owner);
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
    const auto* init = reinterpret_cast<const void*>(result_.record->init);
    const auto* exit = reinterpret_cast<const void*>(result_.record->exit);
    if ((init != nullptr && !inside(init, 1)) || (exit != nullptr && !inside(exit, 1))) {
      return malformed("module record: load or unload routine outside the module");
    }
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
    // The loader reads these records itself, so every pointer in them must
    // lead into the image (or, for the operations, to the host's own).
    for (const auto& parameter : *parameters) {
      if (!string_inside(parameter.name) || parameter.ops != &param_ops_int ||
          !inside(parameter.argument, sizeof(int))) {
        return malformed("malformed parameter record");
      }
    }
    for (const auto& site : *sites) {
      if (!string_inside(site.modname) || !string_inside(site.function) ||
          !string_inside(site.filename) || !string_inside(site.format)) {
        return malformed("malformed debug site");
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

  bool inside(const void* address, size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    return at >= result_.start() && at - result_.start() <= result_.size &&
           size <= result_.size - (at - result_.start());
  }

  bool string_inside(const char* text) {
    if (!inside(text, 1)) return false;
    const size_t room = result_.size - (reinterpret_cast<uintptr_t>(text) - result_.start());
    return std::memchr(text, '\0', room) != nullptr;
  }

  const elf_object& object_;
  const module_export_lookup& module_exports_;
  loaded_module& result_;
  uint32_t record_index_ = 0;
  std::vector<uint32_t> placement_;
  std::map<std::string, uint32_t, std::less<>> versions_;
  std::vector<uintptr_t> addresses_;
  std::vector<bool> usable_;
};

}  // namespace

void memory_deleter::operator()(uint8_t* memory) const { munmap(memory, size); }

load_result build_module_image(const elf_object& object, const module_export_lookup& module_exports,
                               loaded_module& result) {
  return module_builder(object, module_exports, result).build();
}

}  // namespace host
