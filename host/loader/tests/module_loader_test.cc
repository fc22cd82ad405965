#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <orvik/errno.h>

#include "elf_edit.h"
#include "module_fixture.h"

namespace host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

using loader_test = module_test;

TEST_F(loader_test, good_module_binds_relocates_runs_and_unloads) {
  const auto result = load_module(LOADER_GOOD_KO, "count=5 secret=9");
  ASSERT_TRUE(result.ok()) << result.message;
  // 2*14 + 15*15 + (40 + 2): the function table, .bss and the host import work.
  EXPECT_THAT(kernel_log(), HasSubstr("\0016loader_good: loaded count=5 secret=9 sum=295\n"));
  EXPECT_THAT(loaded_modules(), ElementsAre("loader_good"));

  const auto parameters = module_parameters("loader_good");
  ASSERT_EQ(parameters.size(), 1u) << "mode 0 hides secret";
  EXPECT_EQ(parameters[0].name, "count");
  EXPECT_EQ(parameters[0].value, "5");
  EXPECT_EQ(parameters[0].mode, 0444);
  EXPECT_THAT(module_info("loader_good", "alias"), ElementsAre("good-alias"));
  EXPECT_THAT(module_info("loader_good", "parm"), UnorderedElementsAre("count:How many", "secret:Not shown"));

  ASSERT_TRUE(unload_module("loader_good").ok());
  EXPECT_THAT(kernel_log(), HasSubstr("\0016loader_good: unloaded\n"));
  EXPECT_THAT(loaded_modules(), IsEmpty());
}

TEST_F(loader_test, parameters_keep_their_defaults_without_arguments) {
  ASSERT_TRUE(load_module(LOADER_GOOD_KO).ok());
  EXPECT_THAT(kernel_log(), HasSubstr("loaded count=7 secret=1 "));
}

struct parameter_case {
  const char* arguments;
  int error;
  const char* message;  // for failures; the value of count for successes
};

void PrintTo(const parameter_case& c, std::ostream* out) { *out << '"' << c.arguments << '"'; }

class parameter_test : public module_test, public ::testing::WithParamInterface<parameter_case> {};

TEST_P(parameter_test, load_command_sets_or_refuses) {
  const auto& c = GetParam();
  const auto result = load_module(LOADER_GOOD_KO, c.arguments);
  EXPECT_EQ(result.error, c.error) << result.message;
  if (c.error == 0) {
    EXPECT_THAT(kernel_log(), HasSubstr(std::string("loaded count=") + c.message + " "));
  } else {
    EXPECT_THAT(result.message, HasSubstr(c.message));
    EXPECT_FALSE(module_loaded("loader_good"));
    EXPECT_THAT(kernel_log(), Not(HasSubstr("loaded count")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    load_command, parameter_test,
    ::testing::Values(parameter_case{"count=0x10", 0, "16"}, parameter_case{"count=010", 0, "8"},
                      parameter_case{"count=-3", 0, "-3"},
                      parameter_case{"  count=1\tcount=2 ", 0, "2"},
                      parameter_case{"count=2147483647", 0, "2147483647"},
                      parameter_case{"nosuch=1", -ENOENT, "unknown parameter 'nosuch'"},
                      parameter_case{"count=abc", -EINVAL, "invalid value 'abc' for parameter 'count'"},
                      parameter_case{"count=5x", -EINVAL, "parameter 'count'"},
                      parameter_case{"count", -EINVAL, "parameter 'count'"},
                      parameter_case{"count=2147483648", -ERANGE, "parameter 'count'"}));

TEST_F(loader_test, missing_symbol_is_named_and_nothing_stays) {
  const auto result = load_module(LOADER_MISSING_KO);
  EXPECT_EQ(result.error, -ENOENT);
  EXPECT_EQ(result.message, "Unknown symbol missing_service");
  EXPECT_THAT(loaded_modules(), IsEmpty());
  EXPECT_THAT(kernel_log(), HasSubstr("\0013loader_missing: Unknown symbol missing_service"));
}

TEST_F(loader_test, module_exports_bind_and_pin_their_owner) {
  const auto alone = load_module(LOADER_USER_KO);
  EXPECT_EQ(alone.error, -ENOENT);
  EXPECT_THAT(alone.message, HasSubstr("Unknown symbol good_"));

  ASSERT_TRUE(load_module(LOADER_GOOD_KO).ok());
  ASSERT_TRUE(load_module(LOADER_USER_KO).ok());
  EXPECT_THAT(kernel_log(), HasSubstr("loader_user: good_add gives 43\n"));
  EXPECT_THAT(module_uses("loader_user"), ElementsAre("loader_good"));

  const auto refused = unload_module("loader_good");
  EXPECT_EQ(refused.error, -EBUSY);
  EXPECT_EQ(refused.message, "module loader_good is in use by loader_user");
  EXPECT_TRUE(module_loaded("loader_good"));
  EXPECT_THAT(kernel_log(), Not(HasSubstr("loader_good: unloaded")));

  ASSERT_TRUE(unload_module("loader_user").ok());
  ASSERT_TRUE(unload_module("loader_good").ok());
}

TEST_F(loader_test, failing_load_routine_leaves_nothing_behind) {
  const auto failed = load_module(LOADER_STATUS_KO, "status=-19");
  EXPECT_EQ(failed.error, -ENODEV);
  EXPECT_THAT(kernel_log(), HasSubstr("loader_status: load routine returns -19\n"));
  EXPECT_FALSE(module_loaded("loader_status"));
  // Its name and its export are free again.
  const auto again = load_module(LOADER_STATUS_KO, "status=0");
  EXPECT_TRUE(again.ok()) << again.message;
}

TEST_F(loader_test, second_load_of_a_module_is_refused) {
  ASSERT_TRUE(load_module(LOADER_GOOD_KO).ok());
  const auto result = load_module(LOADER_GOOD_KO);
  EXPECT_EQ(result.error, -EEXIST);
  EXPECT_THAT(loaded_modules(), ElementsAre("loader_good"));
}

TEST_F(loader_test, unload_of_a_module_not_loaded_is_refused) {
  EXPECT_EQ(unload_module("loader_good").error, -ENOENT);
}

// Version checks: one field of the good object's version table changed.
struct version_case {
  const char* entry;
  bool rename;  // true: the entry disappears under another name
  int error;
  const char* message;
};

void PrintTo(const version_case& c, std::ostream* out) {
  *out << c.entry << (c.rename ? " renamed" : " changed");
}

class version_test : public module_test, public ::testing::WithParamInterface<version_case> {};

TEST_P(version_test, import_is_checked_against_its_recorded_checksum) {
  const auto& c = GetParam();
  auto image = read_file(LOADER_GOOD_KO);
  const uint32_t index = find_section(image, ".orvik.versions");
  ASSERT_NE(index, 0u);
  const auto* versions = section(image, index);
  bool found = false;
  for (uint32_t at = 0; at < versions->size; at += 64) {
    auto* entry = record_at<uint8_t>(image, versions->offset + at);
    if (std::string_view(reinterpret_cast<char*>(entry + 4)) != c.entry) continue;
    found = true;
    if (c.rename) {
      entry[4] = 'X';
    } else {
      entry[0] ^= 1;
    }
  }
  ASSERT_TRUE(found) << c.entry;
  const auto result = load_module_image(image);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(result.message, c.message);
  EXPECT_FALSE(module_loaded("loader_good"));
  EXPECT_THAT(kernel_log(), Not(HasSubstr("loader_good: loaded")));
}

INSTANTIATE_TEST_SUITE_P(
    versions, version_test,
    ::testing::Values(
        version_case{"_printk", false, -EINVAL, "disagrees about version of symbol _printk"},
        version_case{"param_ops_int", false, -EINVAL,
                     "disagrees about version of symbol param_ops_int"},
        version_case{"_printk", true, -EINVAL, "no symbol version for _printk"},
        version_case{"module_layout", false, -EINVAL,
                     "disagrees about version of symbol module_layout"},
        version_case{"module_layout", true, -ENOEXEC, "no version for module_layout"}));

}  // namespace
}  // namespace host::testing
