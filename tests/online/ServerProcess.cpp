/*
 * Runs the server as a child process and learns its port from what it prints. Start forks, sends
 * the child's standard output into a pipe and its standard error into the log file, then reads the
 * pipe until the listening line is whole. Stop ends and reaps the child, and Start calls it both
 * first and when the wait fails, so one object holds at most one child.
 */
#include "online/ServerProcess.h"
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pondle::test {

std::string ServerProcess::Binary() {
  std::filesystem::path sim = PONDLE_SIM;
  std::filesystem::path server = sim.parent_path() / "server" / "pondle-server";
  return std::filesystem::exists(server) ? server.string() : std::string();
}

ServerProcess::ServerProcess(std::string databasePath)
    : database_(std::move(databasePath)), logPath_(database_ + ".log") {}

bool ServerProcess::Start(int port) {
  Stop();
  std::string binary = Binary();
  if (binary.empty()) return false;
  int out[2];
  if (pipe(out) != 0) return false;
  std::string db = "sqlite:" + database_, portText = std::to_string(port),
              content = std::string(PONDLE_SOURCE_DIR) + "/content",
              blocklist = std::string(PONDLE_SOURCE_DIR) + "/server/names-blocklist.txt";
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(out[1], 1);
    // Appending keeps the lines of earlier starts, so Log() spans restarts on the same database.
    int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) dup2(log, 2);
    close(out[0]);
    close(out[1]);
    // The blocklist by its full path: the server's default is relative to where it runs, and ctest runs the
    // tests in the build folder.
    execl(binary.c_str(), binary.c_str(), "--db", db.c_str(), "--port", portText.c_str(), "--content", content.c_str(),
          "--names-blocklist", blocklist.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // With the parent's write end closed, a child that dies early ends the read with 0 instead of
  // leaving the loop to wait out its 20 seconds.
  close(out[1]);
  pid_ = pid;
  // "pondle-server listening on http://127.0.0.1:PORT" once it listens
  std::string seen;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, std::size_t(n));
      std::size_t at = seen.find("listening on http://127.0.0.1:");
      // A read may stop inside the number, so "4321" could arrive as "43" and "21"; the port
      // counts only once its newline is there.
      std::size_t eol = at == std::string::npos ? at : seen.find('\n', at);
      if (eol != std::string::npos) {
        port_ = std::atoi(seen.c_str() + at + std::string("listening on http://127.0.0.1:").size());
        close(out[0]);
        return port_ > 0;
      }
    }
  }
  close(out[0]);
  Stop();
  return false;
}

void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 100 tries 50 ms apart give about 5 seconds to exit before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ServerProcess::Log() const {
  std::ifstream in(logPath_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace pondle::test
