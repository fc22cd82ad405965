// Shell commands for modules and the kernel log: load, unload, modules, log,
// debug, faults and help.
#include <algorithm>
#include <ostream>
#include <string>

#include "kernel/debug_control.h"
#include "kernel/faults.h"
#include "kernel/log.h"
#include "loader/module_loader.h"
#include "shell/shell.h"

namespace host::shell {
namespace {

int report(const load_result& result, const std::string& done, std::ostream& out) {
  if (result.ok()) {
    out << done << "\n";
    return 0;
  }
  out << "error " << result.error << ": " << result.message << "\n";
  return 1;
}

std::string module_path(const std::string& name) {
  if (name.find('/') != std::string::npos || name.ends_with(".ko")) return name;
  return module_directory() + "/" + name + ".ko";
}

int load(const words& arguments, std::ostream& out) {
  if (arguments.size() < 2) {
    out << "usage: load MODULE [name=value ...]\n";
    return 1;
  }
  std::string parameters;
  for (size_t i = 2; i < arguments.size(); ++i) parameters += arguments[i] + " ";
  const auto names = loaded_modules();
  const auto result = load_module(module_path(arguments[1]), parameters);
  std::string loaded;
  for (const auto& name : loaded_modules()) {
    if (std::find(names.begin(), names.end(), name) == names.end()) loaded = name;
  }
  return report(result, "loaded " + loaded, out);
}

int unload(const words& arguments, std::ostream& out) {
  if (arguments.size() != 2) {
    out << "usage: unload MODULE\n";
    return 1;
  }
  return report(unload_module(arguments[1]), "unloaded " + arguments[1], out);
}

int list(const words&, std::ostream& out) {
  for (const auto& name : loaded_modules()) {
    out << name;
    const auto uses = module_uses(name);
    if (!uses.empty()) {
      out << " (uses";
      for (const auto& used : uses) out << " " << used;
      out << ")";
    }
    out << "\n";
    for (const auto& parameter : module_parameters(name)) {
      out << "  " << parameter.name << "=" << parameter.value << " (mode 0" << std::oct
          << parameter.mode << std::dec << ")\n";
    }
  }
  return 0;
}

int log(const words& arguments, std::ostream& out) {
  if (arguments.size() == 2 && arguments[1] == "clear") {
    clear_kernel_log();
    return 0;
  }
  if (arguments.size() != 1) {
    out << "usage: log [clear]\n";
    return 1;
  }
  out << readable_kernel_log();
  return 0;
}

std::string file_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int debug(const words& arguments, std::ostream& out) {
  if (arguments.size() == 2 && arguments[1] == "list") {
    for (const auto& site : debug_sites()) {
      out << site.module << " " << site.function << " " << file_name(site.file) << ":" << site.line
          << " " << (site.on ? "on" : "off") << "\n";
    }
    return 0;
  }
  if (arguments.size() < 2 || (arguments[1] != "on" && arguments[1] != "off")) {
    out << "usage: debug list | debug on|off [module=M] [func=F] [format=TEXT] [line=N]\n";
    return 1;
  }
  debug_site_query query;
  for (size_t i = 2; i < arguments.size(); ++i) {
    const auto& word = arguments[i];
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "module") {
      query.module = value;
    } else if (key == "func") {
      query.function = value;
    } else if (key == "format") {
      query.format = value;
    } else if (key == "line" && !value.empty() &&
               value.find_first_not_of("0123456789") == std::string::npos) {
      query.line = static_cast<unsigned>(std::stoul(value));
    } else {
      out << "bad selector '" << word << "'\n";
      return 1;
    }
  }
  const size_t matched = set_debug_sites(query, arguments[1] == "on");
  out << matched << (matched == 1 ? " site " : " sites ") << "switched " << arguments[1] << "\n";
  return 0;
}

int faults(const words&, std::ostream& out) {
  for (const auto& fault : kernel_faults()) out << fault << "\n";
  return 0;
}

int help(const words&, std::ostream& out) {
  for (const auto& entry : commands()) out << entry.usage << "\n    " << entry.help << "\n";
  return 0;
}

const bool registered =
    add_command({"load", "load MODULE [name=value ...]",
                 "load a module (a path, or a name in the module directory) with parameters", load}) &&
    add_command({"unload", "unload MODULE", "run the module's unload routine and remove it", unload}) &&
    add_command({"modules", "modules", "list loaded modules and their visible parameters", list}) &&
    add_command({"log", "log [clear]", "show (or empty) the kernel log, levels as <N>", log}) &&
    add_command({"debug", "debug list | debug on|off [module=M] [func=F] [format=TEXT] [line=N]",
                 "list or switch debug sites", debug}) &&
    add_command({"faults", "faults", "list the faults the host found in module behaviour", faults}) &&
    add_command({"help", "help", "list the commands", help});

}  // namespace
}  // namespace host::shell
