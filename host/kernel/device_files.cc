// Reading and writing the attribute files of the device tree. A handler runs
// without the tree's lock but counted as active in its device, so that
// removal waits for it before the device goes away.
#include <orvik/device.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kernel/device_registry.h"
#include "kernel/device_tree.h"

namespace host {
namespace {

using namespace devices;

// A trailing slash adds no part, but a leading or doubled one gives an empty part: "class/a/"
// becomes "class", "a", while "/class" becomes "", "class" and so does not resolve.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// The pointers lead into the registry. They hold while its lock is held, or afterwards as long as
// the node is counted active.
struct lookup {
  bool found = false;
  std::vector<std::string> entries;  // of a directory
  device_node* node = nullptr;       // with file: an attribute file
  const attribute_file* file = nullptr;
};

// Resolves a path with the registry locked.
lookup resolve(registry& r, std::string_view path) {
  std::vector<std::string> parts = split(path);
  lookup result;
  // The empty path is the root, whose one entry is "class".
  if (parts.empty()) {
    result.found = true;
    result.entries = {"class"};
    return result;
  }
  if (parts[0] != "class") return result;
  if (parts.size() == 1) {
    result.found = true;
    for (const auto& c : r.classes) result.entries.push_back(c->name);
    return result;
  }
  auto c = std::find_if(r.classes.begin(), r.classes.end(),
                        [&](const auto& n) { return n->name == parts[1]; });
  if (c == r.classes.end()) return result;
  if (parts.size() == 2) {
    result.found = true;
    for (const auto& d : (*c)->devices) result.entries.push_back(d->name);
    return result;
  }
  auto d = std::find_if((*c)->devices.begin(), (*c)->devices.end(),
                        [&](const auto& n) { return n->name == parts[2]; });
  if (d == (*c)->devices.end()) return result;
  std::string inside;
  for (size_t i = 3; i < parts.size(); ++i) inside += (i > 3 ? "/" : "") + parts[i];
  // Directories inside a device are not stored; they follow from the file paths. For
  // "class/c/d/power", inside is "power" and prefix is "power/", so a file "power/state" matches
  // and adds the entry "state".
  std::string prefix = inside.empty() ? "" : inside + "/";
  for (const attribute_file& f : (*d)->files) {
    if (f.path == inside) {
      result.found = true;
      result.node = d->get();
      result.file = &f;
      return result;
    }
    if (f.path.compare(0, prefix.size(), prefix) != 0) continue;
    // For the device's own directory the prefix is empty and "power/state" yields "power". Without
    // a further slash, find returns npos and substr takes the rest of the path.
    std::string entry = f.path.substr(prefix.size(), f.path.find('/', prefix.size()) - prefix.size());
    // Several files of one group yield the same directory name, which is listed once.
    if (std::find(result.entries.begin(), result.entries.end(), entry) == result.entries.end())
      result.entries.push_back(entry);
  }
  // A device's own directory exists even without files; a deeper one exists only if some file lies
  // below it.
  result.found = inside.empty() || !result.entries.empty();
  return result;
}

// Runs `io` on the file at `path` with the device held active. `io` gets
// the device and the file and returns the result.
template <typename Io>
ssize_t with_file(std::string_view path, Io io) {
  registry& r = tree();
  std::unique_lock held(r.lock);
  lookup l = resolve(r, path);
  if (!l.found) return -ENOENT;
  if (l.file == nullptr) return -EISDIR;
  // The count rises under the same lock as the lookup, so removal either hides the file before it
  // is found or sees the count and waits. That keeps node, device and file valid while the lock is
  // released for the handler.
  ++l.node->active;
  held.unlock();
  ssize_t result = io(*l.node->dev, *l.file);
  held.lock();
  --l.node->active;
  // Wakes every waiter, since waits for different devices share idle and each checks its own
  // count.
  r.idle.notify_all();
  return result;
}

// One read bit, whether for owner, group or others, is enough, but the handler for the file's kind
// must exist as well.
bool readable(const attribute_file& f) {
  return (f.mode & 0444) != 0 && (f.plain != nullptr ? f.plain->show != nullptr : f.binary->read != nullptr);
}

bool writable(const attribute_file& f) {
  return (f.mode & 0222) != 0 && (f.plain != nullptr ? f.plain->store != nullptr : f.binary->write != nullptr);
}

}  // namespace

file_read read_file(std::string_view path, int64_t offset, size_t count) {
  file_read out{0, {}};
  if (offset < 0) return {-EINVAL, {}};
  // The handler fills out.data only on success, so a failed read returns its error with empty
  // data.
  out.result = with_file(path, [&](device& dev, const attribute_file& f) -> ssize_t {
    if (!readable(f)) return -EACCES;
    if (f.plain != nullptr) {
      std::vector<char> page(PAGE_SIZE, 0);
      // The show handler produces the whole text on each read, and offset and count then cut a
      // piece out of it: with 10 bytes shown, offset 4 and count 4096 give 6 bytes.
      ssize_t n = f.plain->show(&dev, f.plain, page.data());
      if (n < 0) return n;
      size_t length = std::min<size_t>(static_cast<size_t>(n), PAGE_SIZE);
      if (static_cast<uint64_t>(offset) >= length) return 0;
      out.data.assign(page.data() + offset, std::min(count, length - static_cast<size_t>(offset)));
      return static_cast<ssize_t>(out.data.size());
    }
    // Size 0 means no fixed end, so the handler gets offset and count unchanged. With size 256,
    // offset 250 and count 4096, count becomes 6.
    if (f.size != 0) {
      if (static_cast<uint64_t>(offset) >= f.size) return 0;
      count = std::min<uint64_t>(count, f.size - offset);
    }
    if (count == 0) return 0;
    std::vector<char> buffer(count, 0);
    ssize_t n = f.binary->read(nullptr, &dev.kobj, f.binary, buffer.data(), offset, count);
    if (n < 0) return n;
    // A handler that reports more than was asked for is cut to count, the size of the buffer.
    out.data.assign(buffer.data(), std::min<size_t>(static_cast<size_t>(n), count));
    return static_cast<ssize_t>(out.data.size());
  });
  return out;
}

ssize_t write_file(std::string_view path, std::string_view data, int64_t offset) {
  if (offset < 0) return -EINVAL;
  return with_file(path, [&](device& dev, const attribute_file& f) -> ssize_t {
    if (!writable(f)) return -EACCES;
    size_t count = data.size();
    if (f.plain != nullptr) {
      // One byte of the page is left for the terminating zero. Longer data is shortened, and the
      // store handler sees no offset.
      count = std::min<size_t>(count, PAGE_SIZE - 1);
      if (count == 0) return 0;
      std::string text(data.substr(0, count));
      return f.plain->store(&dev, f.plain, text.c_str(), count);
    }
    if (f.size != 0) {
      // A write that starts at or past the end is an error, where a read there returns 0 bytes;
      // one that crosses the end is shortened to fit.
      if (static_cast<uint64_t>(offset) >= f.size) return -EFBIG;
      count = std::min<uint64_t>(count, f.size - offset);
    }
    if (count == 0) return 0;
    std::vector<char> buffer(data.begin(), data.begin() + count);
    return f.binary->write(nullptr, &dev.kobj, f.binary, buffer.data(), offset, count);
  });
}

std::optional<std::vector<std::string>> list_directory(std::string_view path) {
  registry& r = tree();
  std::lock_guard held(r.lock);
  lookup l = resolve(r, path);
  if (!l.found || l.file != nullptr) return std::nullopt;
  return l.entries;
}

std::optional<size_t> file_size(std::string_view path) {
  registry& r = tree();
  std::lock_guard held(r.lock);
  lookup l = resolve(r, path);
  if (l.file == nullptr) return std::nullopt;
  return l.file->plain != nullptr ? PAGE_SIZE : l.file->size;
}

std::optional<uint16_t> file_mode(std::string_view path) {
  registry& r = tree();
  std::lock_guard held(r.lock);
  lookup l = resolve(r, path);
  if (l.file == nullptr) return std::nullopt;
  return l.file->mode;
}

// The error waits in the registry until the next class_create that gets as far as taking it. A
// second call before then replaces it, and 0 cancels it.
void fail_next_class_create(int error) {
  std::lock_guard held(tree().lock);
  tree().fail_class_create = error;
}

void fail_next_device_create(int error) {
  std::lock_guard held(tree().lock);
  tree().fail_device_create = error;
}

}  // namespace host
