// A volume of files for host tests behind the simple file system protocol,
// with failures injectable per file and every call recorded.
#pragma once

#include <boot/efi/file_system.h>
#include <boot/efi/status.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_firmware.h"

namespace boot::testing {

struct file_read {
  std::u16string name;
  UINTN asked;
};

class fake_file_system {
 public:
  // Offers the protocol through the firmware's HandleProtocol.
  explicit fake_file_system(fake_firmware& firmware);
  ~fake_file_system();
  fake_file_system(const fake_file_system&) = delete;
  fake_file_system& operator=(const fake_file_system&) = delete;

  // reported_size: the FileSize that GetInfo gives, when not the data's.
  void add_file(const std::u16string& name, std::vector<u8> data, std::optional<u64> reported_size = {});

  EFI_STATUS open_volume_status = EFI_SUCCESS;
  // Every name that is not a file opens as an empty one.
  bool open_any_name = false;
  std::map<std::u16string, EFI_STATUS> open_failures;
  std::map<std::u16string, EFI_STATUS> info_failures;
  std::map<std::u16string, EFI_STATUS> read_failures;
  // Files whose reads succeed without returning a byte.
  std::map<std::u16string, bool> empty_reads;

  const std::vector<std::u16string>& opened() const { return opened_; }  // every Open, failed ones too
  const std::vector<file_read>& reads() const { return reads_; }
  const std::vector<UINTN>& info_sizes() const { return info_sizes_; }
  u32 volumes_opened() const { return volumes_opened_; }
  // Handles that were opened and not yet closed, the volume included.
  u32 open_handles() const;
  bool bad_open_arguments() const { return bad_open_arguments_; }

 private:
  struct binding {
    EFI_FILE_PROTOCOL protocol;
    u32 index;
  };
  struct handle_state {
    std::u16string name;
    bool volume;
    bool closed;
    u64 position;
  };
  struct file {
    std::vector<u8> data;
    u64 reported_size;
  };

  static fake_file_system& active();
  EFI_FILE_PROTOCOL* new_handle(const std::u16string& name, bool volume);
  static handle_state& state_of(EFI_FILE_PROTOCOL* self);

  static EFI_STATUS EFIAPI open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root);
  static EFI_STATUS EFIAPI open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** file, const CHAR16* name, u64 mode,
                                u64 attributes);
  static EFI_STATUS EFIAPI close(EFI_FILE_PROTOCOL* self);
  static EFI_STATUS EFIAPI read(EFI_FILE_PROTOCOL* self, UINTN* buffer_size, void* buffer);
  static EFI_STATUS EFIAPI get_info(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* buffer_size, void* buffer);

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol_{};
  std::map<std::u16string, file> files_;
  std::vector<std::unique_ptr<binding>> bindings_;
  std::vector<handle_state> handles_;
  std::vector<std::u16string> opened_;
  std::vector<file_read> reads_;
  std::vector<UINTN> info_sizes_;
  u32 volumes_opened_ = 0;
  bool bad_open_arguments_ = false;
};

}  // namespace boot::testing
