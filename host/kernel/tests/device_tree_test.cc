#include <orvik/device.h>
#include <orvik/err.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/device_tree.h"

namespace host {
namespace {

// A class "widget" whose devices carry: "label" (read-only), "knob"
// (read-write), "poke" (write-only) and "blob" (binary) directly, and
// "extra/depth" in a named group.
struct recorder {
  std::string stored;
  size_t stored_count = 0;
  loff_t offset = -1;
  size_t count = 0;
  int calls = 0;
  struct device* device = nullptr;
  ssize_t result_override = 0;
  // Lets a test hold a handler inside "label" while another thread works.
  std::mutex gate;
  std::condition_variable changed;
  bool hold = false, inside = false;
};
recorder rec;

ssize_t show_label(struct device* dev, struct device_attribute*, char* buf) {
  {
    std::unique_lock held(rec.gate);
    rec.inside = true;
    rec.changed.notify_all();
    rec.changed.wait(held, [] { return !rec.hold; });
    rec.inside = false;
  }
  return std::sprintf(buf, "%s:%s\n", dev_name(dev), static_cast<const char*>(dev_get_drvdata(dev)));
}
ssize_t show_knob(struct device*, struct device_attribute*, char* buf) {
  if (rec.result_override) return rec.result_override;
  return std::sprintf(buf, "knob\n");
}
ssize_t store_any(struct device* dev, struct device_attribute*, const char* buf, size_t count) {
  rec.device = dev;
  rec.stored = buf;  // relies on the NUL after count bytes
  rec.stored_count = count;
  return rec.result_override ? rec.result_override : static_cast<ssize_t>(count);
}
ssize_t blob_read(struct file*, struct kobject* kobj, struct bin_attribute*, char* buf, loff_t off,
                  size_t count) {
  ++rec.calls;
  rec.device = kobj_to_dev(kobj);
  rec.offset = off;
  rec.count = count;
  for (size_t i = 0; i < count; ++i) buf[i] = static_cast<char>('a' + (off + i) % 26);
  return static_cast<ssize_t>(count);
}
ssize_t blob_write(struct file*, struct kobject* kobj, struct bin_attribute*, char* buf, loff_t off,
                   size_t count) {
  ++rec.calls;
  rec.device = kobj_to_dev(kobj);
  rec.offset = off;
  rec.count = count;
  rec.stored.assign(buf, count);
  return static_cast<ssize_t>(count);
}

device_attribute dev_attr_label = {{"label", 0444}, show_label, nullptr};
device_attribute dev_attr_knob = {{"knob", 0644}, show_knob, store_any};
device_attribute dev_attr_poke = {{"poke", 0200}, nullptr, store_any};
device_attribute dev_attr_depth = {{"depth", 0444}, show_knob, nullptr};
bin_attribute bin_attr_blob = {{"blob", 0644}, 100, nullptr, blob_read, blob_write};

attribute* plain_attrs[] = {&dev_attr_label.attr, &dev_attr_knob.attr, &dev_attr_poke.attr, nullptr};
bin_attribute* bin_attrs[] = {&bin_attr_blob, nullptr};
attribute* extra_attrs[] = {&dev_attr_depth.attr, nullptr};
const attribute_group top_group = {nullptr, plain_attrs, bin_attrs};
const attribute_group extra_group = {"extra", extra_attrs, nullptr};
const attribute_group* groups[] = {&top_group, &extra_group, nullptr};

class DeviceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    rec.stored.clear();
    rec.calls = 0;
    rec.result_override = 0;
    bin_attr_blob.size = 100;
    cls = class_create(nullptr, "widget");
    ASSERT_FALSE(IS_ERR(cls));
    cls->dev_groups = groups;
  }
  void TearDown() override { class_destroy(cls); }
  device_class* cls = nullptr;
  char data_a[8] = "alpha";
};

TEST_F(DeviceTree, CreatesTheClassGroupsAsFilesOfEachDevice) {
  device* dev = device_create(cls, nullptr, 0, data_a, "widget%d", 7);
  ASSERT_FALSE(IS_ERR(dev));
  EXPECT_STREQ(dev_name(dev), "widget7");
  EXPECT_EQ(dev_get_drvdata(dev), data_a);
  EXPECT_EQ(list_directory("class/widget"), (std::vector<std::string>{"widget7"}));
  EXPECT_EQ(list_directory("class/widget/widget7"),
            (std::vector<std::string>{"label", "knob", "poke", "blob", "extra"}));
  EXPECT_EQ(list_directory("class/widget/widget7/extra"), (std::vector<std::string>{"depth"}));
  EXPECT_EQ(file_mode("class/widget/widget7/poke"), 0200);
  EXPECT_EQ(read_file("class/widget/widget7/label").data, "widget7:alpha\n");
  EXPECT_EQ(read_file("class/widget/widget7/extra/depth").data, "knob\n");
  EXPECT_EQ(read_file("class/widget/widget7/label", 8, 3).data, "alp");
  device_unregister(dev);
}

TEST_F(DeviceTree, BinaryFileKeepsTheSizeItsDescriptionHeldAtCreation) {
  device* first = device_create(cls, nullptr, 0, data_a, "widget0");
  bin_attr_blob.size = 40;
  device* second = device_create(cls, nullptr, 0, data_a, "widget1");
  EXPECT_EQ(file_size("class/widget/widget0/blob"), 100u);
  EXPECT_EQ(file_size("class/widget/widget1/blob"), 40u);

  const struct {
    const char* path;
    int64_t offset;
    size_t count;
    ssize_t result;
    int calls;
  } reads[] = {
      {"class/widget/widget0/blob", 0, 30, 30, 1},
      {"class/widget/widget0/blob", 90, 30, 10, 1},  // cut at the end
      {"class/widget/widget0/blob", 100, 30, 0, 0},  // end of file, no call
      {"class/widget/widget1/blob", 40, 1, 0, 0},
      {"class/widget/widget1/blob", -1, 1, -EINVAL, 0},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(testing::Message() << r.path << " @" << r.offset);
    rec.calls = 0;
    file_read got = read_file(r.path, r.offset, r.count);
    EXPECT_EQ(got.result, r.result);
    EXPECT_EQ(rec.calls, r.calls);
    if (r.result > 0) {
      EXPECT_EQ(rec.offset, r.offset);
      EXPECT_EQ(got.data[0], 'a' + r.offset % 26);
    }
  }
  EXPECT_EQ(write_file("class/widget/widget1/blob", std::string(30, 'x'), 20), 20);
  EXPECT_EQ(rec.device, second);
  EXPECT_EQ(write_file("class/widget/widget1/blob", "x", 40), -EFBIG);
  device_unregister(first);
  device_unregister(second);
}

TEST_F(DeviceTree, PlainFilesPassTextAndErrorsAndRefuseWhatTheModeForbids) {
  device* dev = device_create(cls, nullptr, 0, data_a, "widget0");
  EXPECT_EQ(write_file("class/widget/widget0/knob", "5\n"), 2);
  EXPECT_EQ(rec.stored, "5\n");
  EXPECT_EQ(rec.stored_count, 2u);
  EXPECT_EQ(rec.device, dev);
  EXPECT_EQ(write_file("class/widget/widget0/poke", std::string(5000, 'y')), 4095);

  rec.result_override = -EBUSY;
  EXPECT_EQ(write_file("class/widget/widget0/knob", "1"), -EBUSY);
  EXPECT_EQ(read_file("class/widget/widget0/knob").result, -EBUSY);
  rec.result_override = 0;

  const struct {
    const char* path;
    bool write;
    ssize_t result;
  } refused[] = {
      {"class/widget/widget0/label", true, -EACCES},
      {"class/widget/widget0/poke", false, -EACCES},
      {"class/widget/widget0/missing", false, -ENOENT},
      {"class/widget/widget9/knob", true, -ENOENT},
      {"class/gadget", false, -ENOENT},
      {"class/widget/widget0/extra", false, -EISDIR},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.write ? write_file(r.path, "1") : read_file(r.path).result, r.result);
  }
  device_unregister(dev);
}

TEST_F(DeviceTree, RefusesDuplicateNamesAndInjectedFailures) {
  device* dev = device_create(cls, nullptr, 0, nullptr, "widget0");
  EXPECT_EQ(PTR_ERR(device_create(cls, nullptr, 0, nullptr, "widget%d", 0)), -EEXIST);
  EXPECT_EQ(PTR_ERR(class_create(nullptr, "widget")), -EEXIST);
  fail_next_device_create(-ENOMEM);
  EXPECT_EQ(PTR_ERR(device_create(cls, nullptr, 0, nullptr, "widget1")), -ENOMEM);
  EXPECT_FALSE(list_directory("class/widget/widget1"));
  fail_next_class_create(-ENOMEM);
  EXPECT_EQ(PTR_ERR(class_create(nullptr, "gadget")), -ENOMEM);
  device* next = device_create(cls, nullptr, 0, nullptr, "widget1");
  EXPECT_FALSE(IS_ERR(next));
  device_unregister(dev);
  device_unregister(next);
}

TEST_F(DeviceTree, RemovalTakesTheFilesAwayAfterRunningHandlersFinish) {
  device* keep = device_create(cls, nullptr, 0, data_a, "widget0");
  device* dev = device_create(cls, nullptr, 0, data_a, "widget1");
  {
    std::lock_guard held(rec.gate);
    rec.hold = true;
  }
  std::string seen;
  std::thread reader([&] { seen = read_file("class/widget/widget1/label").data; });
  {
    std::unique_lock held(rec.gate);
    rec.changed.wait(held, [] { return rec.inside; });
  }
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    device_unregister(dev);
    removed = true;
  });
  // The files go at once, however late the remover gets to run; the call
  // itself waits for the handler.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_file("class/widget/widget1/knob").result != -ENOENT && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(read_file("class/widget/widget1/knob").result, -ENOENT);
  EXPECT_FALSE(removed);
  {
    std::lock_guard held(rec.gate);
    rec.hold = false;
    rec.changed.notify_all();
  }
  reader.join();
  remover.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(seen, "widget1:alpha\n");
  EXPECT_EQ(list_directory("class/widget"), (std::vector<std::string>{"widget0"}));
  device_unregister(keep);
}

TEST(DeviceClass, DestroyRemovesTheClassAndItsRemainingDevices) {
  device_class* cls = class_create(nullptr, "gizmo");
  ASSERT_FALSE(IS_ERR(cls));
  ASSERT_FALSE(IS_ERR(device_create(cls, nullptr, 0, nullptr, "gizmo0")));
  EXPECT_TRUE(list_directory("class/gizmo/gizmo0"));
  class_destroy(cls);
  EXPECT_FALSE(list_directory("class/gizmo"));
  auto again = class_create(nullptr, "gizmo");
  EXPECT_FALSE(IS_ERR(again));
  class_destroy(again);
}

}  // namespace
}  // namespace host
