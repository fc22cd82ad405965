/*
 * Switches and lists the debug sites of loaded modules by walking them through visit_debug_sites;
 * a site must match every filled-in field of a query.
 */
#include "kernel/debug_control.h"

#include <orvik/dynamic_debug.h>

#include "loader/module_loader.h"

namespace host {
namespace {

// Constructing a std::string from null is undefined, so a missing name becomes empty text.
std::string text(const char* value) { return value != nullptr ? value : ""; }

bool matches(const debug_site_query& query, const std::string& module, const _ddebug& site) {
  return (query.module.empty() || query.module == module) &&
         (query.function.empty() || query.function == text(site.function)) &&
         (query.format.empty() || text(site.format).find(query.format) != std::string::npos) &&
         (query.line == 0 || query.line == site.lineno);
}

}  // namespace

size_t set_debug_sites(const debug_site_query& query, bool on) {
  size_t matched = 0;
  visit_debug_sites([&](const std::string& module, _ddebug& site) {
    if (!matches(query, module, site)) return;
    // Counts matches, not changes, so a site already in the wanted state is included.
    ++matched;
    // Only the print bit changes; the atomic store keeps a concurrent reader from seeing a torn
    // value.
    __atomic_store_n(&site.flags,
                     on ? site.flags | _DPRINTK_FLAGS_PRINT : site.flags & ~_DPRINTK_FLAGS_PRINT,
                     __ATOMIC_RELAXED);
  });
  return matched;
}

std::vector<debug_site_info> debug_sites() {
  std::vector<debug_site_info> sites;
  visit_debug_sites([&](const std::string& module, _ddebug& site) {
    sites.push_back({module, text(site.function), text(site.filename), site.lineno,
                     text(site.format), (site.flags & _DPRINTK_FLAGS_PRINT) != 0});
  });
  return sites;
}

}  // namespace host
