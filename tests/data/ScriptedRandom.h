#pragma once
#include "platform/Random.h"
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pondle::testing {

// Hands out a fixed list of integer draws and records every range asked for, so a test can pin exactly which
// draws an operation makes. Asking for more draws than scripted is a test failure (it throws).
class ScriptedRandom : public platform::Random {
public:
  explicit ScriptedRandom(std::vector<int> draws = {}) : draws_(draws.begin(), draws.end()) {}
  int Range(int a, int b) override {
    asked.emplace_back(a, b);
    if (draws_.empty()) throw std::logic_error("unscripted draw");
    int v = draws_.front();
    draws_.pop_front();
    return v;
  }
  float Range(float a, float) override { return a; }
  std::vector<std::pair<int, int>> asked; // every integer range drawn from, in order
  bool Spent() const { return draws_.empty(); }

private:
  std::deque<int> draws_;
};

} // namespace pondle::testing
