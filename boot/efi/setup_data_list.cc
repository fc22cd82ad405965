#include <boot/efi/setup_data_list.h>
#include <boot/setup_data_walk.h>

namespace boot {

namespace {

setup_data* node_at(u64 address) { return reinterpret_cast<setup_data*>(static_cast<uintptr_t>(address)); }

}  // namespace

bool find_setup_data_tail(const boot_params* params, setup_data** tail) {
  u64 link = params->protocol_header.setup_data_head;
  setup_data_loop_guard guard(link);
  setup_data* node = nullptr;
  while (link != 0) {
    if (!setup_data_reachable(link)) return false;
    node = node_at(link);
    link = node->next;
    if (guard.comes_round(link)) return false;
  }
  *tail = node;
  return true;
}

void link_setup_data(boot_params* params, setup_data* tail, setup_data* node) {
  u64 address = reinterpret_cast<uintptr_t>(node);
  if (tail == nullptr) {
    params->protocol_header.setup_data_head = address;
  } else {
    tail->next = address;
  }
}

bool append_setup_data(boot_params* params, setup_data* node) {
  setup_data* tail = nullptr;
  if (!find_setup_data_tail(params, &tail)) return false;
  link_setup_data(params, tail, node);
  return true;
}

}  // namespace boot
