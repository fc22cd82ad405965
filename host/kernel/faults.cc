/*
 * Keeps a list of reported faults under one mutex and also prints each report.
 */
#include "kernel/faults.h"

#include <orvik/printk.h>

#include <mutex>

namespace host {
namespace {

std::mutex faults_mutex;
std::vector<std::string>& faults() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace

void report_fault(const std::string& what) {
  {
    // The lock ends before _printk, so a fault reported while printing would not deadlock here.
    std::lock_guard lock(faults_mutex);
    faults().push_back(what);
  }
  _printk(KERN_ERR "BUG: %s\n", what.c_str());
}

std::vector<std::string> kernel_faults() {
  std::lock_guard lock(faults_mutex);
  return faults();
}

void clear_kernel_faults() {
  std::lock_guard lock(faults_mutex);
  faults().clear();
}

}  // namespace host
