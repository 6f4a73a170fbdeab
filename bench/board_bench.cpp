#include "app/MemoryPlatform.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/DataManager.h"
#include "engine/Engine.h"
#include "engine/LineRenderer.h"
#include "engine/SpriteRenderer.h"
#include <benchmark/benchmark.h>
#include <utility>
#include <vector>

using namespace pondle;

namespace {

// A 7 x 11 board and its line, as the game-play scene makes them.
struct Board {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};
  DotMap* map = nullptr;
  Dotline* line = nullptr;

  explicit Board(int columns = 7, int rows = 11) {
    auto& config = DataManager::GetInstance().config;
    config.column = columns;
    config.row = rows;
    engine.Instantiate([&](engine::GameObject& o) {
      map = &o.AddComponent<DotMap>();
      map->width = map->height = 0.9f;
      map->dotMock = [](engine::GameObject& d) { d.AddComponent<engine::SpriteRenderer>().sprite = "dot/normal"; };
    });
    engine.Instantiate([&](engine::GameObject& o) {
      o.AddComponent<engine::LineRenderer>();
      line = &o.AddComponent<Dotline>();
      line->dotMap = map;
    });
    line->caughMonster = [](int, int&) { return 0; };
  }
  engine::Vec2 At(int x, int y) { return map->nodes[std::size_t(x)][std::size_t(y)].getPos(); }
};

// One drag step that adds a dot: the neighbour search and the marks of the new segment. The line snakes
// through every dot of the board and is dropped, untimed, when it reaches the last one.
void BM_DragStep(benchmark::State& state) {
  Board b;
  std::vector<engine::Vec2> snake;
  for (int x = 0; x < 7; ++x)
    for (int i = 0; i < 11; ++i) snake.push_back(b.At(x, x % 2 ? 10 - i : i));
  std::size_t next = 1;
  int remaining = 0;
  b.line->StartDraw(snake[0]);
  for (auto _ : state) {
    if (next == snake.size()) {
      state.PauseTiming();
      b.line->resetDraw();
      b.line->StartDraw(snake[0]);
      next = 1;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(b.line->DrawMove(snake[next++], remaining));
  }
}
BENCHMARK(BM_DragStep);

// A drag step that only moves the loose end.
void BM_DragStepLooseEnd(benchmark::State& state) {
  Board b;
  int remaining = 0;
  b.line->StartDraw(b.At(3, 5));
  engine::Vec2 pointer = b.At(3, 5) + engine::Vec2(0.45f, 0.45f) * 0.5f;
  for (auto _ : state) benchmark::DoNotOptimize(b.line->DrawMove(pointer, remaining));
}
BENCHMARK(BM_DragStepLooseEnd);

// A whole 10-segment line from press to close: every segment's marks, the capture call, showing the
// enclosed cells and clearing the board.
void BM_CloseTenSegmentLine(benchmark::State& state) {
  Board b;
  const std::pair<int, int> ring[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                      {2, 4}, {1, 4}, {1, 3}, {1, 2}, {1, 1}};
  std::vector<engine::Vec2> points;
  for (auto [x, y] : ring) points.push_back(b.At(x, y));
  int remaining = 0;
  for (auto _ : state) {
    b.line->StartDraw(points[0]);
    Dotline::DotStatus status = Dotline::DotStatus::CANCEL;
    for (std::size_t i = 1; i < points.size(); ++i) status = b.line->DrawMove(points[i], remaining);
    if (status != Dotline::DotStatus::FAILED || remaining != 10) state.SkipWithError("the line did not close");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_CloseTenSegmentLine);

// Placing a thorn on the largest board when all but one cell in a hundred hold one already: the free cell
// after the draw comes from the ordered index, not from a walk over the taken cells.
void BM_RandomThornOnNearlyFullBoard(benchmark::State& state) {
  Board b(100, 100);
  int k = 0;
  for (auto& column : b.map->paths)
    for (auto& cell : column)
      if (!cell.IsVoid && ++k % 100 != 0) cell.SetThorn(true);
  for (auto _ : state) benchmark::DoNotOptimize(b.map->GetRandomThorn());
}
BENCHMARK(BM_RandomThornOnNearlyFullBoard);

} // namespace
