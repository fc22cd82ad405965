/*
 * Plays the firmware for code under test: static callbacks fill the boot services and console
 * tables, and each finds the instance through current. A boot service first passes through
 * injected_failure, which counts and logs the call and may end it with a planned status; otherwise
 * it works on the region list, the pool, the tables or the protocols. Changes to the region list
 * or the pool also move the map key, which is how a caller's key goes stale. Console output is
 * recorded but is not part of the call count.
 */
#include "fake_firmware.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace boot::testing {

namespace {

fake_firmware* current = nullptr;

constexpr u32 fake_revision = 0x00020046;
constexpr char16_t fake_vendor[] = u"Fake firmware";
// Bytes of a descriptor beyond the standard structure.
constexpr u8 descriptor_padding = 0xA5;

}  // namespace

fake_firmware::fake_firmware() {
  if (current != nullptr) ADD_FAILURE() << "two fake firmwares at once";
  current = this;
  // MAP_FIXED_NOREPLACE fails instead of replacing a mapping that is already there. Kernels that
  // don't know the flag take the address as a hint and may map elsewhere, so the result is
  // compared with arena_base and a misplaced mapping is given back.
  arena_ = mmap(reinterpret_cast<void*>(uintptr_t{arena_base}), arena_size, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  if (arena_ != reinterpret_cast<void*>(uintptr_t{arena_base})) {
    ADD_FAILURE() << "cannot map the fake firmware's arena";
    if (arena_ != MAP_FAILED) munmap(arena_, arena_size);
    arena_ = nullptr;
  }

  con_out_.OutputString = output_string;

  boot_services_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  boot_services_.Hdr.Revision = fake_revision;
  boot_services_.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  boot_services_.AllocatePages = allocate_pages;
  boot_services_.FreePages = free_pages;
  boot_services_.GetMemoryMap = get_memory_map;
  boot_services_.AllocatePool = allocate_pool;
  boot_services_.FreePool = free_pool;
  boot_services_.HandleProtocol = handle_protocol;
  boot_services_.InstallConfigurationTable = install_configuration_table;
  boot_services_.LocateProtocol = locate_protocol;

  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_.Hdr.Revision = fake_revision;
  system_table_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  system_table_.FirmwareVendor = fake_vendor;
  system_table_.ConOut = &con_out_;
  system_table_.BootServices = &boot_services_;
  publish_tables();

  // The arena's 0x01000000 bytes make one region of 4096 pages of 4 KiB.
  set_memory_map({{EfiConventionalMemory, arena_base, arena_size / efi_page_size}});
  stub_system_table = &system_table_;
}

fake_firmware::~fake_firmware() {
  // Blocks the code under test never freed are released here, so a test can still count them with
  // live_pool_allocations() before this.
  for (auto& [block, type] : pool_) std::free(block);
  if (arena_ != nullptr) munmap(arena_, arena_size);
  stub_system_table = nullptr;
  current = nullptr;
}

fake_firmware& fake_firmware::active() { return *current; }

std::u16string fake_firmware::console_text() const {
  std::u16string text;
  for (const auto& write : console_writes_) text += write;
  return text;
}

void fake_firmware::set_memory_map(std::vector<memory_region> regions) {
  states_.clear();
  // Regions set here don't count as allocated, whatever their type, so free_pages answers
  // EFI_NOT_FOUND for them. Only claim and pool growth mark a region as allocated.
  for (const auto& r : regions) states_.push_back({r, false});
  changed_map();
}

std::vector<memory_region> fake_firmware::memory_map() const {
  std::vector<memory_region> regions;
  for (const auto& s : states_) regions.push_back(s.region);
  return regions;
}

void fake_firmware::fail(firmware_service service, EFI_STATUS status, u32 skip) {
  // Failures are filed under the zero-based index of the call they hit. After 2 calls, a skip of 1
  // gives index 3, the fourth call. A second plan for the same index replaces the first.
  failures_[service][calls(service) + skip] = status;
}

u32 fake_firmware::calls(firmware_service service) const {
  auto it = calls_.find(service);
  return it == calls_.end() ? 0 : it->second;
}

u32 fake_firmware::total_calls() const { return static_cast<u32>(call_log_.size()); }

void fake_firmware::add_config_table(const EFI_GUID& guid, void* table) {
  tables_.push_back({guid, table});
  publish_tables();
}

void fake_firmware::offer_protocol(const EFI_GUID& guid, void* interface) { protocols_.push_back({guid, interface}); }

// Has to run exactly once per service call, because it advances the index that fail() plans
// against. A planned failure is used up when it hits, and status is written only when the result
// is true.
bool fake_firmware::injected_failure(firmware_service service, EFI_STATUS* status) {
  u32 index = calls_[service]++;
  call_log_.push_back(service);
  auto& planned = failures_[service];
  auto it = planned.find(index);
  if (it == planned.end()) return false;
  *status = it->second;
  planned.erase(it);
  return true;
}

void fake_firmware::publish_tables() {
  // Needed after each insertion or removal: the vector may have moved its storage, and the system
  // table holds a raw pointer and a count.
  system_table_.NumberOfTableEntries = static_cast<UINTN>(tables_.size());
  system_table_.ConfigurationTable = tables_.empty() ? nullptr : tables_.data();
}

// Splits the conventional region that holds the whole range.
EFI_STATUS fake_firmware::claim(u64 address, u64 pages, EFI_MEMORY_TYPE memory_type) {
  u64 end = address + pages * efi_page_size;
  for (size_t i = 0; i < states_.size(); ++i) {
    // A copy, because the erase below would leave a reference into states_ dangling.
    memory_region r = states_[i].region;
    u64 r_end = r.start + r.pages * efi_page_size;
    // The range has to lie within a single region; two adjacent conventional regions are not
    // joined to satisfy it.
    if (r.type != EfiConventionalMemory || address < r.start || end > r_end) continue;
    std::vector<region_state> pieces;
    // Up to three pieces take the region's place in the list, so the order of the map is kept.
    // Claiming the last page of the default region leaves 4095 conventional pages and one
    // allocated page, with no piece after it.
    if (address > r.start) pieces.push_back({{r.type, r.start, (address - r.start) / efi_page_size, r.attribute}, false});
    pieces.push_back({{memory_type, address, pages, r.attribute}, true});
    if (end < r_end) pieces.push_back({{r.type, end, (r_end - end) / efi_page_size, r.attribute}, false});
    states_.erase(states_.begin() + static_cast<long>(i));
    states_.insert(states_.begin() + static_cast<long>(i), pieces.begin(), pieces.end());
    changed_map();
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// The highest page-aligned range of conventional memory that ends at or below
// last_byte.
bool fake_firmware::highest_fit(u64 pages, u64 last_byte, u64* address) const {
  bool found = false;
  u64 length = pages * efi_page_size;
  for (const auto& s : states_) {
    const memory_region& r = s.region;
    if (r.type != EfiConventionalMemory) continue;
    u64 top = r.start + r.pages * efi_page_size;
    // Rounds down to a page boundary: a last_byte of 0x400017FF gives a top of 0x40001000.
    if (top > last_byte + 1) top = (last_byte + 1) & ~u64{efi_page_size - 1};
    // Compared by adding, since top may now lie below the region's start and top - length could
    // wrap.
    if (top < r.start + length) continue;
    u64 candidate = top - length;
    if (!found || candidate > *address) *address = candidate;
    found = true;
  }
  return found;
}

EFI_STATUS EFIAPI fake_firmware::output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text) {
  fake_firmware& f = active();
  EXPECT_EQ(self, &f.con_out_);
  f.console_writes_.emplace_back(text);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_firmware::allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                                EFI_PHYSICAL_ADDRESS* memory) {
  fake_firmware& f = active();
  // Recorded before the failure check, so page_requests() also holds requests that were refused.
  f.page_requests_.push_back({type, memory_type, pages, *memory});
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::allocate_pages, &status)) return status;
  if (pages == 0) return EFI_INVALID_PARAMETER;
  u64 address = *memory;
  switch (type) {
    case AllocateAnyPages:
      // Any-page requests are kept below 4 GiB, so the default arena can serve them and its pages
      // can be written.
      if (!f.highest_fit(pages, 0xFFFFFFFF, &address)) return EFI_OUT_OF_RESOURCES;
      break;
    case AllocateMaxAddress:
      if (!f.highest_fit(pages, *memory, &address)) return EFI_OUT_OF_RESOURCES;
      break;
    case AllocateAddress:
      if ((address & (efi_page_size - 1)) != 0) return EFI_INVALID_PARAMETER;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  status = f.claim(address, pages, memory_type);
  // The caller's address is changed only on success.
  if (status == EFI_SUCCESS) *memory = address;
  return status;
}

EFI_STATUS EFIAPI fake_firmware::free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  fake_firmware& f = active();
  f.page_releases_.push_back({memory, pages});
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::free_pages, &status)) return status;
  for (auto& s : f.states_) {
    // Only a whole allocation can be freed, with the same start and page count. The region isn't
    // merged with its neighbours afterwards: take one page of the default map and free it, and a
    // request for all 4096 pages still fails.
    if (s.allocated && s.region.start == memory && s.region.pages == pages) {
      s.region.type = EfiConventionalMemory;
      s.allocated = false;
      f.changed_map();
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI fake_firmware::get_memory_map(UINTN* map_size, EFI_MEMORY_DESCRIPTOR* map, UINTN* map_key,
                                                UINTN* descriptor_size, u32* descriptor_version) {
  fake_firmware& f = active();
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::get_memory_map, &status)) return status;
  if (map_size == nullptr) return EFI_INVALID_PARAMETER;
  UINTN needed = static_cast<UINTN>(f.states_.size()) * f.descriptor_size_;
  if (descriptor_size != nullptr) *descriptor_size = f.descriptor_size_;
  if (descriptor_version != nullptr) *descriptor_version = 1;
  // The usual size query ends here with the size needed but no key. The null checks come later, so
  // that a query may leave out the other pointers.
  if (*map_size < needed || map == nullptr) {
    *map_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map_key == nullptr || descriptor_size == nullptr || descriptor_version == nullptr) return EFI_INVALID_PARAMETER;
  u8* out = reinterpret_cast<u8*>(map);
  for (const auto& s : f.states_) {
    EFI_MEMORY_DESCRIPTOR d{};
    d.Type = s.region.type;
    d.PhysicalStart = s.region.start;
    d.NumberOfPages = s.region.pages;
    d.Attribute = s.region.attribute;
    // Each descriptor is filled with padding before the structure is copied in. A caller that
    // steps by sizeof(EFI_MEMORY_DESCRIPTOR), 40 bytes, instead of the reported 48 reads padding
    // as data and is noticed.
    std::memset(out, descriptor_padding, f.descriptor_size_);
    std::memcpy(out, &d, std::min<size_t>(sizeof(d), f.descriptor_size_));
    out += f.descriptor_size_;
  }
  *map_size = needed;
  *map_key = f.map_key_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_firmware::allocate_pool(EFI_MEMORY_TYPE pool_type, UINTN size, void** buffer) {
  fake_firmware& f = active();
  f.pool_requests_.push_back({pool_type, size});
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::allocate_pool, &status)) return status;
  // aligned_alloc wants a size that is a multiple of the alignment, so 13 bytes become 16.
  void* block = std::aligned_alloc(8, (size + 7) & ~UINTN{7});
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  f.pool_[block] = pool_type;
  *buffer = block;
  // The added descriptors can make a buffer too small that was sized by an earlier GetMemoryMap,
  // so callers have to leave room or retry. free_pool doesn't take them away again.
  for (u32 i = 0; i < f.pool_growth_; ++i) {
    f.states_.push_back({{EfiBootServicesData, f.growth_address_, 1}, true});
    f.growth_address_ += efi_page_size;
  }
  // The key moves even when no descriptor was added, so a key fetched before the allocation is
  // stale.
  f.changed_map();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_firmware::free_pool(void* buffer) {
  fake_firmware& f = active();
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::free_pool, &status)) return status;
  auto it = f.pool_.find(buffer);
  // A block freed twice also lands here, because the first free removed it from pool_.
  if (it == f.pool_.end()) {
    ADD_FAILURE() << "FreePool of a block the pool never handed out";
    return EFI_INVALID_PARAMETER;
  }
  std::free(buffer);
  f.pool_.erase(it);
  f.changed_map();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_firmware::handle_protocol(EFI_HANDLE, const EFI_GUID* protocol, void** interface) {
  fake_firmware& f = active();
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::handle_protocol, &status)) return status;
  for (const auto& [guid, offered] : f.protocols_) {
    if (guid == *protocol) {
      *interface = offered;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI fake_firmware::install_configuration_table(const EFI_GUID* guid, void* table) {
  fake_firmware& f = active();
  f.installations_.push_back({*guid, table});
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::install_configuration_table, &status)) return status;
  for (auto it = f.tables_.begin(); it != f.tables_.end(); ++it) {
    if (it->VendorGuid == *guid) {
      // A null table removes the entry and any other replaces its pointer in place, so a GUID
      // installed again doesn't appear twice. Returning at once matters, as erase invalidates the
      // iterator.
      if (table == nullptr) {
        f.tables_.erase(it);
      } else {
        it->VendorTable = table;
      }
      f.publish_tables();
      return EFI_SUCCESS;
    }
  }
  if (table == nullptr) return EFI_NOT_FOUND;
  f.tables_.push_back({*guid, table});
  f.publish_tables();
  return EFI_SUCCESS;
}

// Searches the same list as handle_protocol, where the first offer of a GUID wins, but a miss
// clears the caller's pointer and answers EFI_NOT_FOUND instead of EFI_UNSUPPORTED.
EFI_STATUS EFIAPI fake_firmware::locate_protocol(const EFI_GUID* protocol, void*, void** interface) {
  fake_firmware& f = active();
  EFI_STATUS status;
  if (f.injected_failure(firmware_service::locate_protocol, &status)) return status;
  for (const auto& [guid, offered] : f.protocols_) {
    if (guid == *protocol) {
      *interface = offered;
      return EFI_SUCCESS;
    }
  }
  *interface = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace boot::testing

// EFI_GUID has 16 bytes and no padding, so comparing raw bytes is exact.
bool boot::operator==(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
