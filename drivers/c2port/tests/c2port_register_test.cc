// Registration, removal, the attribute files and their flag rules, and the
// module's load.
#include <orvik/errno.h>

#include "c2port_rig.h"
#include "kernel/allocation.h"
#include "kernel/idr_faults.h"

namespace c2test {
namespace {

bool logged(const std::string& text) { return host::kernel_log().find(text) != std::string::npos; }

std::vector<std::string> ports() {
  return host::list_directory("class/c2port").value_or(std::vector<std::string>{"(no class)"});
}

size_t memory_held_by_core() {
  size_t n = 0;
  for (const auto& held : host::held_allocations()) n += held.owner == "core";
  return n;
}

TEST_F(C2Port, PortsGetTheLowestFreeNumberAndRemovalTakesTheirOwnDevice) {
  port_rig& a = rig();
  port_rig& b = rig();
  port_rig& c = rig();
  ASSERT_FALSE(IS_ERR(add(a)));
  ASSERT_FALSE(IS_ERR(add(b)));
  EXPECT_EQ(a.port->id, 0);
  EXPECT_EQ(b.port->id, 1);
  EXPECT_EQ(ports(), (std::vector<std::string>{"c2port0", "c2port1"}));

  remove(a);
  EXPECT_EQ(ports(), (std::vector<std::string>{"c2port1"}));
  ASSERT_FALSE(IS_ERR(add(c, "third")));
  EXPECT_EQ(c.port->id, 0);
  remove(b);  // number 1: its own device goes, c2port0 stays
  EXPECT_EQ(ports(), (std::vector<std::string>{"c2port0"}));
  EXPECT_EQ(read(c, "name"), "third\n");
  EXPECT_TRUE(logged("\0016c2port c2port1: C2 port test removed\n"));

  host::clear_kernel_log();
  unregister_port(nullptr);
  EXPECT_EQ(host::kernel_log(), "");
}

TEST_F(C2Port, RemovalLeavesTheLinesAndTheMutexAlone) {
  port_rig& r = rig();
  add(r);
  open_flash(r);
  r.log_calls = true;
  r.calls.clear();
  // As though an attribute handler were mid-operation: removal neither
  // waits for the mutex nor takes it (taking it again here is reported).
  mutex_lock(&r.port->mutex);
  remove(r);
  EXPECT_EQ(r.calls, std::vector<std::string>{});
  EXPECT_TRUE(r.connected) << "the lines stay as access left them";
  EXPECT_EQ(host::kernel_faults(), std::vector<std::string>{});
}

TEST_F(C2Port, RefusesIncompleteTablesAndFlashBeyondSixteenBitOffsets) {
  const struct {
    const char* what;
    size_t callback;  // index of the callback to clear, or 5 for none
    uint16_t block_size, blocks;
    bool null_table;
  } cases[] = {
      {"no table", 5, 512, 16, true},        {"no set_access", 0, 512, 16, false},
      {"no set_data_dir", 1, 512, 16, false}, {"no get_data", 2, 512, 16, false},
      {"no set_data", 3, 512, 16, false},     {"no set_clock", 4, 512, 16, false},
      {"65538 bytes", 5, 32769, 2, false},
      {"4 GiB", 5, 65535, 65535, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_rig& r = rig();
    r.table.ops.block_size = c.block_size;
    r.table.ops.blocks_num = c.blocks;
    void (**callbacks[])() = {
        reinterpret_cast<void (**)()>(&r.table.ops.set_access),
        reinterpret_cast<void (**)()>(&r.table.ops.set_data_dir),
        reinterpret_cast<void (**)()>(&r.table.ops.get_data),
        reinterpret_cast<void (**)()>(&r.table.ops.set_data),
        reinterpret_cast<void (**)()>(&r.table.ops.set_clock)};
    if (c.callback < 5) *callbacks[c.callback] = nullptr;
    r.log_calls = true;
    c2port_device* port = register_port("bad", c.null_table ? nullptr : &r.table.ops, nullptr);
    EXPECT_EQ(PTR_ERR(port), -EINVAL);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(memory_held_by_core(), 0u);
  }
  EXPECT_EQ(ports(), std::vector<std::string>{});
  port_rig& largest = rig(256, 256);
  ASSERT_FALSE(IS_ERR(add(largest)));
  EXPECT_EQ(largest.port->id, 0);  // no number was consumed
  EXPECT_EQ(read(largest, "flash_size"), "65536\n");
}

TEST_F(C2Port, FailedRegistrationReleasesTheNumberAndTheRecord) {
  const struct {
    const char* what;
    void (*inject)();
    long error;
  } cases[] = {
      {"record", [] { host::fail_allocation_at(1); }, -ENOMEM},
      {"number", [] { host::fail_next_idr_alloc(-ENOSPC); }, -ENOSPC},
      {"device", [] { host::fail_next_device_create(-ENOMEM); }, -ENOMEM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    port_rig& r = rig();
    c.inject();
    EXPECT_EQ(PTR_ERR(register_port("x", &r.table.ops, nullptr)), c.error);
    EXPECT_EQ(memory_held_by_core(), 0u);
    EXPECT_EQ(ports(), std::vector<std::string>{});
  }
  port_rig& good = rig();
  ASSERT_FALSE(IS_ERR(add(good)));
  EXPECT_EQ(good.port->id, 0);
}

TEST_F(C2Port, NameIsCutTo31InTheRecordButAnnouncedWhole) {
  const std::string name = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  ASSERT_EQ(name.size(), 40u);
  port_rig& r = rig();
  ASSERT_FALSE(IS_ERR(add(r, name.c_str())));
  EXPECT_EQ(read(r, "name"), name.substr(0, 31) + "\n");
  EXPECT_TRUE(logged("\0016c2port c2port0: C2 port " + name + " added\n"));
  host::clear_kernel_log();
  remove(r);
  EXPECT_EQ(host::kernel_log(), "\0016c2port c2port0: C2 port " + name.substr(0, 31) + " removed\n");
}

TEST_F(C2Port, RegistrationShowsTheGeometryAndLeavesTheLinesDisconnected) {
  port_rig& r = rig(512, 30);
  r.log_calls = true;
  host::clear_kernel_log();
  ASSERT_FALSE(IS_ERR(add(r, "board")));
  EXPECT_EQ(r.calls, std::vector<std::string>{"access 0"});
  EXPECT_EQ(host::kernel_log(),
            "\0016c2port c2port0: C2 port board added\n"
            "\0016c2port c2port0: board flash has 30 blocks x 512 bytes (15360 bytes total)\n");
  EXPECT_EQ(read(r, "flash_size"), "15360\n");
  EXPECT_EQ(read(r, "flash_blocks_num"), "30\n");
  EXPECT_EQ(read(r, "flash_block_size"), "512\n");
  EXPECT_EQ(host::file_size(path(r, "flash_data")), 15360u);
  EXPECT_EQ(read(r, "access"), "0\n");
  EXPECT_EQ(read(r, "flash_access"), "0\n");

  const std::pair<const char*, uint16_t> modes[] = {
      {"name", 0444},         {"flash_blocks_num", 0444}, {"flash_block_size", 0444},
      {"flash_size", 0444},   {"access", 0644},           {"reset", 0200},
      {"dev_id", 0444},       {"rev_id", 0444},           {"flash_access", 0644},
      {"flash_erase", 0200},  {"flash_data", 0644}};
  std::vector<std::string> names;
  for (const auto& [name, mode] : modes) {
    names.push_back(name);
    EXPECT_EQ(host::file_mode(path(r, name)), mode) << name;
  }
  EXPECT_EQ(host::list_directory("class/c2port/c2port0"), names);
}

TEST_F(C2Port, AccessTakesAnyNumberAndConnectsWithTheClockHighAndDataReleased) {
  port_rig& r = rig();
  add(r);
  r.log_calls = true;
  const struct {
    const char* text;
    ssize_t result;
    std::vector<std::string> calls;
    const char* shown;
  } cases[] = {
      {"abc", -EINVAL, {}, "0\n"},
      {"5", 1, {"clock 1", "access 1", "dir 1"}, "1\n"},
      {"0\n", 2, {"access 0"}, "0\n"},
      {"-1", 2, {"clock 1", "access 1", "dir 1"}, "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    r.calls.clear();
    EXPECT_EQ(write(r, "access", c.text), c.result);
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(read(r, "access"), c.shown);
  }
  EXPECT_EQ(write(r, "flash_access", "x"), -EINVAL);
  EXPECT_EQ(host::kernel_log().find("\0013"), std::string::npos);
}

TEST_F(C2Port, ResetAndIdentifiersNeedAccessAndResetEndsFlashAccess) {
  port_rig& r = rig();
  add(r);
  host::clear_kernel_log();
  EXPECT_EQ(write(r, "reset", "1"), -EBUSY);
  EXPECT_EQ(read_result(r, "dev_id"), -EBUSY);
  EXPECT_EQ(read_result(r, "rev_id"), -EBUSY);
  EXPECT_EQ(host::kernel_log(), "");
  EXPECT_EQ(r.target.strobe_count(), 0u);

  open_flash(r);
  EXPECT_EQ(write(r, "reset", "anything"), 8);
  EXPECT_EQ(read(r, "flash_access"), "0\n");
  EXPECT_EQ(r.target.reset_count(), 1u);
  EXPECT_EQ(write(r, "flash_erase", "1"), -EBUSY);
}

TEST_F(C2Port, FlashAccessNeedsAccessAndStaysSetWhenTheEnableFails) {
  port_rig& r = rig();
  add(r);
  EXPECT_EQ(write(r, "flash_access", "1"), -EBUSY);
  EXPECT_EQ(host::kernel_log().substr(host::kernel_log().rfind('\001')),
            "\0013c2port c2port0: cannot enable test flash programming\n");
  EXPECT_EQ(read(r, "flash_access"), "0\n");

  ASSERT_EQ(write(r, "access", "1"), 1);
  r.target.stall_wait(c2_target::forever);
  host::clear_kernel_log();
  EXPECT_EQ(write(r, "flash_access", "1"), -EIO);
  EXPECT_EQ(host::kernel_log(), "\0013c2port c2port0: cannot enable test flash programming\n");
  EXPECT_EQ(read(r, "flash_access"), "1\n");

  uint64_t strobes = r.target.strobe_count();
  EXPECT_EQ(write(r, "flash_access", "0"), 1);
  EXPECT_EQ(read(r, "flash_access"), "0\n");
  EXPECT_EQ(r.target.strobe_count(), strobes);
}

TEST_F(C2Port, FlashAccessComesBackInForceWhenAccessReturns) {
  port_rig& r = rig();
  add(r);
  open_flash(r);
  ASSERT_EQ(write(r, "access", "0"), 1);
  EXPECT_EQ(write(r, "flash_erase", "1"), -EBUSY);
  ASSERT_EQ(write(r, "access", "1"), 1);
  EXPECT_EQ(read(r, "flash_access"), "1\n");
  EXPECT_EQ(write(r, "flash_erase", "1"), 1);
  EXPECT_EQ(r.target.erase_count(), 1u);
  EXPECT_EQ(r.target.bytes_written(c2_target::reg_flash_control), (std::vector<uint8_t>{0x02, 0x01}));
}

TEST_F(C2Port, EraseAndFlashDataNeedBothFlagsAndSaySoSilently) {
  const struct {
    bool access, flash_access;
  } states[] = {{false, false}, {true, false}, {false, true}};
  for (auto s : states) {
    SCOPED_TRACE(testing::Message() << s.access << s.flash_access);
    port_rig& r = rig();
    add(r);
    if (s.flash_access) open_flash(r);
    ASSERT_EQ(write(r, "access", s.access ? "1" : "0"), 1);
    host::clear_kernel_log();
    uint64_t strobes = r.target.strobe_count();
    EXPECT_EQ(write(r, "flash_erase", "1"), -EBUSY);
    EXPECT_EQ(host::read_file(path(r, "flash_data"), 0, 16).result, -EBUSY);
    EXPECT_EQ(host::write_file(path(r, "flash_data"), "data"), -EBUSY);
    EXPECT_EQ(host::kernel_log(), "");
    EXPECT_EQ(r.target.strobe_count(), strobes);
    remove(r);
  }
}

TEST_F(C2Port, LoadPrintsTheBannerAndUnloadTakesTheClassAway) {
  EXPECT_EQ(host::kernel_log(), "\0016Silicon Labs C2 port support v. 0.51.0\n");
  EXPECT_EQ(ports(), std::vector<std::string>{});
  ASSERT_TRUE(host::unload_module("core").ok());
  EXPECT_FALSE(host::list_directory("class/c2port"));

  host::clear_kernel_log();
  host::fail_next_class_create(-ENOMEM);
  auto failed = host::load_module(CORE_KO);
  EXPECT_EQ(failed.error, -ENOMEM);
  EXPECT_FALSE(host::module_loaded("core"));
  EXPECT_EQ(host::kernel_log().rfind(
                "\0016Silicon Labs C2 port support v. 0.51.0\n\0013c2port: failed to allocate class\n", 0),
            0u);
  EXPECT_FALSE(host::list_directory("class/c2port"));
}

}  // namespace
}  // namespace c2test
