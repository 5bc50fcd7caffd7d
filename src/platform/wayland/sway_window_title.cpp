/*
 * Asks sway for its container tree over a new Unix socket on each call and picks the focused
 * node's name out of the JSON. foreground_title sends a request with no payload, reads the reply's
 * header, then as many bytes as that header announces, and hands them to focused_name_in_tree. A
 * failed connection or a broken reply gives nullopt, while a valid tree with no focused window
 * gives an empty string.
 */
#include "platform/wayland/sway_window_title.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/wayland/wayland_connection.h"

namespace tavlin::wl {
namespace {

constexpr char MAGIC[] = "i3-ipc";
constexpr std::size_t MAGIC_LEN = 6;
constexpr std::uint32_t GET_TREE = 4;
constexpr std::size_t MAX_REPLY = 16u << 20;
constexpr int IPC_WAIT_MS = 1000;

// A stream socket may hand over fewer bytes than asked, so this loops until `n` is used up.
// IPC_WAIT_MS bounds each wait, not the whole read; a peer that closes early makes read return 0,
// hence false.
bool read_exactly(int fd, char* out, std::size_t n) {
  while (n > 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, IPC_WAIT_MS) <= 0) return false;
    const ssize_t got = ::read(fd, out, n);
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The focused node below `node`, depth first through tiled and floating children.
const nlohmann::json* focused(const nlohmann::json& node) {
  if (node.value("focused", false)) return &node;
  for (const char* key : {"nodes", "floating_nodes"}) {
    const auto children = node.find(key);
    if (children == node.end() || !children->is_array()) continue;
    for (const auto& child : *children) {
      if (const auto* f = focused(child)) return f;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> focused_name_in_tree(const std::string& tree_json) {
  const auto tree = nlohmann::json::parse(tree_json, nullptr, false);
  if (tree.is_discarded() || !tree.is_object()) return std::nullopt;
  const auto* f = focused(tree);
  if (f == nullptr) return std::string();
  const std::string type = f->value("type", "");
  if (type != "con" && type != "floating_con") return std::string();  // no window in front
  const auto name = f->find("name");
  return name != f->end() && name->is_string() ? name->get<std::string>() : std::string();
}

std::optional<std::string> SwayWindowTitle::foreground_title() {
  sockaddr_un addr{};
  // Strictly shorter than sun_path, so that the zeroed `addr` still ends the copied path with a
  // NUL.
  if (socket_path_.empty() || socket_path_.size() >= sizeof addr.sun_path) return std::nullopt;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path_.data(), socket_path_.size());
  const OwnedFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (fd.fd < 0 || ::connect(fd.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return std::nullopt;
  }
  // Six bytes of magic, then length at offset 6 and type at offset 10; neither offset is a
  // multiple of 4, hence memcpy.
  char header[MAGIC_LEN + 8];
  std::memcpy(header, MAGIC, MAGIC_LEN);
  const std::uint32_t length = 0, type = GET_TREE;  // native byte order, as sway reads it
  std::memcpy(header + MAGIC_LEN, &length, 4);
  std::memcpy(header + MAGIC_LEN + 4, &type, 4);
  if (::write(fd.fd, header, sizeof header) != static_cast<ssize_t>(sizeof header)) {
    return std::nullopt;
  }
  if (!read_exactly(fd.fd, header, sizeof header) || std::memcmp(header, MAGIC, MAGIC_LEN) != 0) {
    return std::nullopt;
  }
  std::uint32_t size = 0, reply_type = 0;
  std::memcpy(&size, header + MAGIC_LEN, 4);
  std::memcpy(&reply_type, header + MAGIC_LEN + 4, 4);
  // Tested before the body is allocated, since the size is whatever the peer wrote.
  if (reply_type != GET_TREE || size > MAX_REPLY) return std::nullopt;
  std::string body(size, '\0');
  if (!read_exactly(fd.fd, body.data(), size)) return std::nullopt;
  return focused_name_in_tree(body);
}

}  // namespace tavlin::wl
