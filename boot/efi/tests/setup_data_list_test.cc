/*
 * Checks how find_setup_data_tail and append_setup_data walk a linked list of nodes hanging off
 * boot_params. loader_list builds a well-formed list; the second test then bends its last link
 * into a loop or to an address past 32 bits and expects both calls to refuse and change nothing.
 */
#include <boot/efi/setup_data_list.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace boot {
namespace {

u64 address_of(const setup_data& node) { return reinterpret_cast<uintptr_t>(&node); }

// A loader's list of `count` nodes, the last one ending it.
struct loader_list {
  // The vector gets its full size before links are made, because growing it would move the nodes.
  // Writing i + 1 < count rather than i < count - 1 keeps an empty list from wrapping around to a
  // huge bound.
  explicit loader_list(u32 count) : nodes(count) {
    for (u32 i = 0; i + 1 < count; ++i) nodes[i].next = address_of(nodes[i + 1]);
    if (count != 0) params->protocol_header.setup_data_head = address_of(nodes[0]);
  }
  std::vector<setup_data> nodes;
  std::unique_ptr<boot_params> params = std::make_unique<boot_params>();
};

TEST(SetupDataList, TheNewNodeGoesBehindTheLastOne) {
  for (u32 count : {0u, 1u, 5u}) {
    SCOPED_TRACE(count);
    loader_list list(count);
    setup_data* tail = nullptr;
    ASSERT_TRUE(find_setup_data_tail(list.params.get(), &tail));
    // An empty list is a success with a null tail; the new node then goes into the header's head
    // field.
    EXPECT_EQ(tail, count == 0 ? nullptr : &list.nodes.back());
    setup_data node{};
    ASSERT_TRUE(append_setup_data(list.params.get(), &node));
    const u64 link = count == 0 ? list.params->protocol_header.setup_data_head : list.nodes.back().next;
    EXPECT_EQ(link, address_of(node));
  }
}

TEST(SetupDataList, AListWithoutATailIsLeftAsItIs) {
  struct no_tail_case {
    const char* label;
    u32 count;
    // The last node's next: an index into the list, or a raw link.
    s32 back_to;
    u64 raw_link;
  };
  const no_tail_case cases[] = {
      {"a node that links to itself", 1, 0, 0},
      {"the last of two back to the first", 2, 0, 0},
      {"a lead of three into a loop of four", 7, 3, 0},
      {"the last of forty back to the second", 40, 1, 0},
      {"a link above 4 GiB", 3, -1, 0x100000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    loader_list list(c.count);
    // For example, 7 nodes with back_to 3 give nodes 0 to 2 as the lead and 3 to 6 as the loop.
    list.nodes.back().next = c.back_to >= 0 ? address_of(list.nodes[c.back_to]) : c.raw_link;
    const std::vector<setup_data> before = list.nodes;
    const u64 head = list.params->protocol_header.setup_data_head;
    setup_data* tail = nullptr;
    EXPECT_FALSE(find_setup_data_tail(list.params.get(), &tail));
    setup_data node{};
    EXPECT_FALSE(append_setup_data(list.params.get(), &node));
    EXPECT_EQ(list.params->protocol_header.setup_data_head, head);
    for (u32 i = 0; i < c.count; ++i) EXPECT_EQ(list.nodes[i].next, before[i].next) << i;
  }
}

}  // namespace
}  // namespace boot
