/*
 * Speaks systemd's notification protocol through environment variables alone. One function sends a
 * state as a single datagram on a socket opened and closed per call, so nothing is kept between
 * calls. The other works out whether this process is watched, and how often it must report.
 */
#include "ServiceNotify.h"
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pondle::server {

bool NotifyServiceManager(const std::string& state) {
  const char* name = std::getenv("NOTIFY_SOCKET");
  if (!name || !*name) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t length = std::strlen(name);
  // The strict bound leaves a zero byte after the longest path.
  if ((name[0] != '/' && name[0] != '@') || length >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, name, length);
  if (name[0] == '@') address.sun_path[0] = '\0'; // an abstract socket: its name starts with a zero byte
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The exact length matters: in an abstract name, trailing zero bytes would count and name
  // another socket.
  auto size = socklen_t(offsetof(sockaddr_un, sun_path) + length);
  ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), size);
  close(fd);
  return sent == ssize_t(state.size());
}

std::chrono::microseconds ServiceWatchdogInterval() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  const char* pid = std::getenv("WATCHDOG_PID");
  if (!usec || !*usec) return std::chrono::microseconds(0);
  // the variables are inherited: a child of the watched process is not the one watched
  if (pid && *pid && std::strtoll(pid, nullptr, 10) != getpid()) return std::chrono::microseconds(0);
  char* end = nullptr;
  long long value = std::strtoll(usec, &end, 10);
  // Trailing text, as in "30s", counts as no watchdog.
  if (*end != '\0' || value <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(value);
}

} // namespace pondle::server
