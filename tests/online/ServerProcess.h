#pragma once
#include <string>
#include <sys/types.h>

namespace pondle::test {

// A real pondle-server on a free 127.0.0.1 port with a SQLite file of its own, for as long as the object
// lives (stopped with SIGTERM, then SIGKILL if it lingers). Start() again on the same file plays a restart.
class ServerProcess {
public:
  // The server built next to pondle-sim; empty when this build has none.
  static std::string Binary();

  explicit ServerProcess(std::string databasePath);
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts it (on `port`, or on a free one when 0) and waits until it listens; false when it did not.
  bool Start(int port = 0);
  void Stop();
  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // What it wrote to its log (standard error).
  std::string Log() const;

private:
  std::string database_, logPath_;
  pid_t pid_ = -1;
  int port_ = 0;
};

} // namespace pondle::test
