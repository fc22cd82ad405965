// Each test starts with no module loaded and an empty kernel log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/log.h"
#include "loader/module_loader.h"

namespace host::testing {

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class module_test : public ::testing::Test {
 protected:
  void SetUp() override { clear_kernel_log(); }
  void TearDown() override {
    auto names = loaded_modules();
    for (auto name = names.rbegin(); name != names.rend(); ++name) unload_module(*name);
    clear_kernel_log();
  }
};

}  // namespace host::testing
