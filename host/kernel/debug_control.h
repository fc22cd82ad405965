// Switching debug sites at run time. Every site is off when its module is
// loaded; a query picks sites by module, function, a piece of the format and
// the line, each left empty (or 0) to match any.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct debug_site_query {
  std::string module;
  std::string function;
  std::string format;  // matches when the site's format contains it
  unsigned line = 0;
};

// Switches every matching site; returns how many matched.
size_t set_debug_sites(const debug_site_query& query, bool on);

struct debug_site_info {
  std::string module;
  std::string function;
  std::string file;
  unsigned line;
  std::string format;
  bool on;
};
std::vector<debug_site_info> debug_sites();

}  // namespace host
