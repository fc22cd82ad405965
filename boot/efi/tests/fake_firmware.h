// A firmware for host tests: a system table whose console records what it is
// given, boot services over a programmable memory map, configuration tables
// and protocols, with failures injectable per service.
//
// Page allocations come out of the map's conventional regions and turn them
// into allocated ones, so the map (and its key) changes as a firmware's would.
// The default map is one conventional region over a host arena at a fixed low
// address, so pages handed out there can be written; regions that tests add
// elsewhere are bookkeeping only. One instance at a time: it installs itself
// as stub_system_table.
#pragma once

#include <boot/efi/memory.h>
#include <boot/efi/status.h>
#include <boot/efi/system_table.h>
#include <boot/efi/types.h>

#include <map>
#include <string>
#include <vector>

namespace boot::testing {

enum class firmware_service {
  allocate_pages,
  free_pages,
  get_memory_map,
  allocate_pool,
  free_pool,
  handle_protocol,
  install_configuration_table,
  locate_protocol,
};

struct memory_region {
  EFI_MEMORY_TYPE type;
  u64 start;
  u64 pages;
  u64 attribute = 0;
  bool operator==(const memory_region&) const = default;
};

struct page_request {
  EFI_ALLOCATE_TYPE type;
  EFI_MEMORY_TYPE memory_type;
  UINTN pages;
  EFI_PHYSICAL_ADDRESS address;  // as passed in
};

struct page_release {
  EFI_PHYSICAL_ADDRESS address;
  UINTN pages;
};

struct pool_request {
  EFI_MEMORY_TYPE type;
  UINTN size;
  bool operator==(const pool_request&) const = default;
};

struct table_installation {
  EFI_GUID guid;
  void* table;
};

class fake_firmware {
 public:
  static constexpr u32 arena_base = 0x40000000;
  static constexpr u32 arena_size = 0x01000000;

  fake_firmware();
  ~fake_firmware();
  fake_firmware(const fake_firmware&) = delete;
  fake_firmware& operator=(const fake_firmware&) = delete;

  EFI_SYSTEM_TABLE& system_table() { return system_table_; }

  // Every OutputString call's text, in order.
  const std::vector<std::u16string>& console_writes() const { return console_writes_; }
  std::u16string console_text() const;

  // Replaces the map; regions are reported in this order.
  void set_memory_map(std::vector<memory_region> regions);
  std::vector<memory_region> memory_map() const;
  void set_descriptor_size(u32 size) { descriptor_size_ = size; }
  u32 descriptor_size() const { return descriptor_size_; }
  UINTN map_key() const { return map_key_; }
  // Each pool allocation from now on adds this many descriptors to the map.
  void grow_map_on_pool_allocation(u32 descriptors) { pool_growth_ = descriptors; }

  // The call to service that comes after `skip` further calls returns status
  // and does nothing else.
  void fail(firmware_service service, EFI_STATUS status, u32 skip = 0);
  u32 calls(firmware_service service) const;
  u32 total_calls() const;
  // Services in the order they were called.
  const std::vector<firmware_service>& call_log() const { return call_log_; }

  const std::vector<page_request>& page_requests() const { return page_requests_; }
  const std::vector<page_release>& page_releases() const { return page_releases_; }

  u32 live_pool_allocations() const { return static_cast<u32>(pool_.size()); }
  const std::vector<pool_request>& pool_requests() const { return pool_requests_; }

  // Installed tables as the system table shows them, and every installation
  // call (a null table removes).
  std::vector<EFI_CONFIGURATION_TABLE> config_tables() const { return tables_; }
  const std::vector<table_installation>& installations() const { return installations_; }
  void add_config_table(const EFI_GUID& guid, void* table);

  // HandleProtocol (for any handle) and LocateProtocol find these.
  void offer_protocol(const EFI_GUID& guid, void* interface);

 private:
  struct region_state {
    memory_region region;
    bool allocated;
  };

  static fake_firmware& active();
  bool injected_failure(firmware_service service, EFI_STATUS* status);
  void publish_tables();
  void changed_map() { ++map_key_; }
  EFI_STATUS claim(u64 address, u64 pages, EFI_MEMORY_TYPE memory_type);
  bool highest_fit(u64 pages, u64 last_byte, u64* address) const;

  static EFI_STATUS EFIAPI output_string(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
  static EFI_STATUS EFIAPI allocate_pages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                          EFI_PHYSICAL_ADDRESS* memory);
  static EFI_STATUS EFIAPI free_pages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  static EFI_STATUS EFIAPI get_memory_map(UINTN* map_size, EFI_MEMORY_DESCRIPTOR* map, UINTN* map_key,
                                          UINTN* descriptor_size, u32* descriptor_version);
  static EFI_STATUS EFIAPI allocate_pool(EFI_MEMORY_TYPE pool_type, UINTN size, void** buffer);
  static EFI_STATUS EFIAPI free_pool(void* buffer);
  static EFI_STATUS EFIAPI handle_protocol(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
  static EFI_STATUS EFIAPI install_configuration_table(const EFI_GUID* guid, void* table);
  static EFI_STATUS EFIAPI locate_protocol(const EFI_GUID* protocol, void* registration, void** interface);

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out_{};
  void* arena_ = nullptr;

  std::vector<std::u16string> console_writes_;
  std::vector<region_state> states_;
  u32 descriptor_size_ = 48;
  UINTN map_key_ = 1;
  u32 pool_growth_ = 0;
  u64 growth_address_ = 0x100000000;

  std::map<firmware_service, u32> calls_;
  std::map<firmware_service, std::map<u32, EFI_STATUS>> failures_;
  std::vector<firmware_service> call_log_;
  std::vector<page_request> page_requests_;
  std::vector<page_release> page_releases_;
  std::map<void*, EFI_MEMORY_TYPE> pool_;
  std::vector<pool_request> pool_requests_;
  std::vector<EFI_CONFIGURATION_TABLE> tables_;
  std::vector<table_installation> installations_;
  std::vector<std::pair<EFI_GUID, void*>> protocols_;
};

}  // namespace boot::testing

namespace boot {
bool operator==(const EFI_GUID& a, const EFI_GUID& b);
}  // namespace boot
