#pragma once
// pondle-sim as a child process, for tests where the program must die as a killed app does.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pondle::test {

// pondle-sim as a child process: one command line in, one reply line out.
class SimProcess {
public:
  explicit SimProcess(const std::vector<std::string>& args) {
    std::signal(SIGPIPE, SIG_IGN); // a write to a child that died fails instead of ending the test
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      std::vector<char*> argv{const_cast<char*>(PONDLE_SIM)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(PONDLE_SIM, argv.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~SimProcess() {
    if (running_ && pid_ > 0) Kill();
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The reply, or null once the process has gone.
  nlohmann::json Send(const nlohmann::json& command) {
    if (!in_ || !out_) return nullptr;
    std::string line = command.dump() + "\n";
    if (std::fputs(line.c_str(), in_) < 0 || std::fflush(in_) != 0) return nullptr;
    char* buffer = nullptr;
    std::size_t size = 0;
    ssize_t n = getline(&buffer, &size, out_);
    nlohmann::json reply =
        n > 0 ? nlohmann::json::parse(std::string(buffer, std::size_t(n)), nullptr, false) : nlohmann::json();
    std::free(buffer);
    return reply.is_discarded() ? nlohmann::json() : reply;
  }
  nlohmann::json Step(int frames) { return Send({{"cmd", "step"}, {"frames", frames}}); }
  nlohmann::json State() { return Send({{"cmd", "state"}}); }
  nlohmann::json Press(const std::string& control) { return Send({{"cmd", "press"}, {"button", control}}); }
  // Steps a frame at a time until `done` holds for the snapshot; the last snapshot, or null.
  nlohmann::json StepUntil(const std::function<bool(const nlohmann::json&)>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (Step(1).is_null()) return nullptr;
      nlohmann::json s = State();
      if (s.is_null() || done(s)) return s;
    }
    return nullptr;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Reap();
  }
  // The exit code, or -1 when the process was killed.
  int Reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    running_ = false;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  pid_t pid_ = -1;
  bool running_ = true;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

} // namespace pondle::test
