#pragma once
// pondle-check run as its users run it, from the build folder: its exit status and what it printed.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace pondle::test {

struct CheckRun {
  int status = -1;
  std::string output;
};

inline CheckRun RunCheck(const std::string& args) {
  std::string tool = (std::filesystem::path(PONDLE_SIM).parent_path() / "pondle-check").string();
  CheckRun run;
  FILE* pipe = popen((tool + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

} // namespace pondle::test
