/*
 * Serves files from memory through the UEFI simple file system and file protocols, so that loader
 * code can run on the host. OpenVolume gives the root handle, Open on it gives file handles, and
 * Read and GetInfo look the file up by the name kept with the handle. The callbacks are static and
 * reach the one instance through current, so it has to outlive their use. Calls are recorded
 * before an injected failure is looked up, and such a failure repeats until the test removes it.
 */
#include "fake_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace boot::testing {

namespace {

fake_file_system* current = nullptr;

}  // namespace

fake_file_system::fake_file_system(fake_firmware& firmware) {
  if (current != nullptr) ADD_FAILURE() << "two fake file systems at once";
  current = this;
  protocol_.OpenVolume = open_volume;
  firmware.offer_protocol(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &protocol_);
}

fake_file_system::~fake_file_system() { current = nullptr; }

fake_file_system& fake_file_system::active() { return *current; }

void fake_file_system::add_file(const std::u16string& name, std::vector<u8> data, std::optional<u64> reported_size) {
  u64 size = reported_size ? *reported_size : data.size();
  files_[name] = {std::move(data), size};
}

u32 fake_file_system::open_handles() const {
  return static_cast<u32>(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return !h.closed; }));
}

EFI_FILE_PROTOCOL* fake_file_system::new_handle(const std::u16string& name, bool volume) {
  auto b = std::make_unique<binding>();
  b->protocol.Revision = 0x00010000;
  b->protocol.Open = open;
  b->protocol.Close = close;
  b->protocol.Read = read;
  b->protocol.GetInfo = get_info;
  // Closing marks an entry of handles_ but doesn't remove it, so an index stays valid and a late
  // call on a closed handle can be detected.
  b->index = static_cast<u32>(handles_.size());
  handles_.push_back({name, volume, false, 0});
  bindings_.push_back(std::move(b));
  // The pointer survives growth of bindings_ because each binding is a heap object of its own.
  return &bindings_.back()->protocol;
}

fake_file_system::handle_state& fake_file_system::state_of(EFI_FILE_PROTOCOL* self) {
  // The cast back works because protocol is the first member of binding. The reference returned
  // lasts only until new_handle next grows handles_.
  handle_state& h = active().handles_.at(reinterpret_cast<binding*>(self)->index);
  EXPECT_FALSE(h.closed) << "call on a closed handle";
  return h;
}

EFI_STATUS EFIAPI fake_file_system::open_volume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root) {
  fake_file_system& f = active();
  EXPECT_EQ(self, &f.protocol_);
  ++f.volumes_opened_;
  if (f.open_volume_status != EFI_SUCCESS) return f.open_volume_status;
  *root = f.new_handle(u"", true);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_file_system::open(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** file, const CHAR16* name,
                                         u64 mode, u64 attributes) {
  fake_file_system& f = active();
  // Wrong arguments only set a flag that stays set; the open goes on, and the test checks
  // bad_open_arguments() afterwards.
  if (!state_of(self).volume || mode != EFI_FILE_MODE_READ || attributes != 0) f.bad_open_arguments_ = true;
  std::u16string n(name);
  f.opened_.push_back(n);
  auto failure = f.open_failures.find(n);
  if (failure != f.open_failures.end()) return failure->second;
  if (f.files_.find(n) == f.files_.end()) {
    if (!f.open_any_name) return EFI_NOT_FOUND;
    // The empty file has to be stored, as read and get_info look the name up with at().
    f.files_[n] = {};
  }
  *file = f.new_handle(n, false);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_file_system::close(EFI_FILE_PROTOCOL* self) {
  state_of(self).closed = true;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_file_system::read(EFI_FILE_PROTOCOL* self, UINTN* buffer_size, void* buffer) {
  fake_file_system& f = active();
  handle_state& h = state_of(self);
  f.reads_.push_back({h.name, *buffer_size});
  auto failure = f.read_failures.find(h.name);
  if (failure != f.read_failures.end()) return failure->second;
  if (f.empty_reads[h.name]) {
    *buffer_size = 0;
    return EFI_SUCCESS;
  }
  const std::vector<u8>& data = f.files_.at(h.name).data;
  // Reads stop at the end of the data: with 10 bytes, position 8 and 4 asked, 2 are returned, and
  // the next read succeeds with 0.
  u64 left = h.position < data.size() ? data.size() - h.position : 0;
  UINTN n = static_cast<UINTN>(std::min<u64>(left, *buffer_size));
  std::memcpy(buffer, data.data() + h.position, n);
  h.position += n;
  *buffer_size = n;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_file_system::get_info(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* buffer_size,
                                             void* buffer) {
  fake_file_system& f = active();
  handle_state& h = state_of(self);
  f.info_sizes_.push_back(*buffer_size);
  auto failure = f.info_failures.find(h.name);
  if (failure != f.info_failures.end()) return failure->second;
  if (!(*type == EFI_FILE_INFO_ID)) return EFI_UNSUPPORTED;
  // The name follows the structure with its terminator, two bytes a character: u"abc" adds 8
  // bytes.
  UINTN needed = static_cast<UINTN>(sizeof(EFI_FILE_INFO) + 2 * (h.name.size() + 1));
  if (*buffer_size < needed) {
    *buffer_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_FILE_INFO info{};
  info.Size = needed;
  info.FileSize = f.files_.at(h.name).reported_size;
  info.PhysicalSize = info.FileSize;
  std::memcpy(buffer, &info, sizeof(info));
  std::memcpy(static_cast<u8*>(buffer) + sizeof(info), h.name.c_str(), 2 * (h.name.size() + 1));
  *buffer_size = needed;
  return EFI_SUCCESS;
}

}  // namespace boot::testing
