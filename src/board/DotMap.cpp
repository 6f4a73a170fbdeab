/*
 * Builds the board when it wakes and then answers questions about it and marks the player's line
 * on it. Awake fixes the sizes and starts GenMap, which builds both grids before it tells the
 * listener. ConnectPath records each segment as walls and covers on the path cells, ShowPaths
 * reads the covers, and ResetMap clears them for the next line. Nodes and cells are linked by raw
 * pointers into the two vectors, so neither may grow or be rebuilt while these are in use. The
 * ordered set of free cells serves the choice of random thorns.
 */
#include "board/DotMap.h"
#include "data/DataManager.h"
#include "engine/GameObject.h"
#include <algorithm>
#include <string>

namespace pondle {

namespace {

// Beyond this a board would not fit any screen; a document asking for more is broken, and clamping keeps
// 2 * n - 3 and the dot count far from overflow.
constexpr int kMaxDots = 100;
// Two dots are the least that give a path grid: 2 * 2 - 3 = 1 cell, while one dot would give -1.
constexpr int kMinDots = 2;

int ClampSize(int n) { return std::clamp(n, kMinDots, kMaxDots); }

} // namespace

Node* DotMap::GetNode(int x, int y) {
  if (x < 0 || y < 0 || std::size_t(x) >= nodes.size() || std::size_t(y) >= nodes[std::size_t(x)].size())
    return nullptr;
  return &nodes[std::size_t(x)][std::size_t(y)];
}

// Callers rely on the null answer: a segment along the left outline asks for column 0 + 0 - 1 = -1
// and so has no wall cell.
Path* DotMap::GetPath(int x, int y) {
  if (x < 0 || y < 0 || std::size_t(x) >= paths.size() || std::size_t(y) >= paths[std::size_t(x)].size())
    return nullptr;
  return &paths[std::size_t(x)][std::size_t(y)];
}

void DotMap::Awake() {
  // The template is a function, so one inactive prototype stands for it: its renderer takes the normal
  // colour and every dot copied afterwards starts in that colour.
  prototype_ = &engine().Instantiate(dotMock, &gameObject());
  prototype_->name = "dotMock";
  prototype_->SetActive(false);
  dotRenderer = prototype_->GetComponentInChildren<engine::SpriteRenderer>(true);
  // Without a renderer in the template, BuildGrids leaves the colour of the copies alone.
  if (dotRenderer) dotRenderer->color = normalDot;

  const auto& config = DataManager::GetInstance().config;
  int column = config.column;
  int rows = config.row;
  col = ClampSize(column);
  row = ClampSize(rows);
  if (col != column || row != rows)
    engine().platform.log->Error("DotMap: the configuration asks for " + std::to_string(column) + " x " +
                                 std::to_string(rows) + " dots; building " + std::to_string(col) + " x " +
                                 std::to_string(row));

  nodes.clear();
  // Dots lie on odd path coordinates from -1 to 2 * col - 3, so the outermost ones fall just
  // outside the path grid. With 5 columns the dots are at -1, 1, 3, 5 and 7, and the cells run
  // from 0 to 6. BuildGrids needs both sizes set.
  PathCol = 2 * col - 3;
  PathRow = 2 * row - 3;
  paths.clear();
  engine().StartSequence(*this, GenMap());
}

// The listener runs only after the grids are complete, so it may look up dots and cells at once.
engine::Sequence DotMap::GenMap() {
  BuildGrids();
  if (onMapReady) onMapReady();
  co_await engine::WaitFrame();
}

void DotMap::BuildGrids() {
  // Vectors are sized before any node or cell is linked, so the pointers handed out stay valid.
  nodes.reserve(std::size_t(col));
  for (int gridX = 0; gridX < col; ++gridX) {
    auto& column = nodes.emplace_back();
    column.reserve(std::size_t(row));
    for (int gridY = 0; gridY < row; ++gridY) {
      // Subtracting half the board's extent centres the dots on the origin: with 5 columns and
      // width 1, x runs from -2 to 2.
      engine::Vec3 pos(width * float(gridX) - (width * float(col) * 0.5f - width * 0.5f),
                       height * float(gridY) - (height * float(row) * 0.5f - height * 0.5f), 0.0f);
      engine::GameObject& copy = engine().Instantiate(dotMock, &gameObject(), pos);
      copy.SetPosition(pos);
      if (dotRenderer)
        if (auto* r = copy.GetComponentInChildren<engine::SpriteRenderer>(true)) r->color = dotRenderer->color;
      column.emplace_back(copy, gridX, gridY);
    }
  }

  // Path cells are half a dot spacing apart. With 5 columns and width 1, px = 1 gives 0.5 - 1.5 =
  // -1, the same x as dot column 1.
  float w = width * 0.5f;
  float h = height * 0.5f;
  paths.reserve(std::size_t(PathCol));
  freeCells_.clear();
  for (int px = 0; px < PathCol; ++px) {
    auto& column = paths.emplace_back();
    column.reserve(std::size_t(PathRow));
    for (int py = 0; py < PathRow; ++py) {
      // Two odd coordinates mean a dot lies here. The cell still takes its place so that indices
      // match coordinates, but it gets no position and no entry among the free cells.
      if (px % 2 == 1 && py % 2 == 1) {
        column.emplace_back(px, py);
      } else {
        engine::Vec2 pos(w * float(px) - (w * float(PathCol) * 0.5f - w * 0.5f),
                         h * float(py) - (h * float(PathRow) * 0.5f - h * 0.5f));
        column.emplace_back(pos, px, py).SetBoard(this);
        // Indices rise steadily in this loop, so the hint at the end makes each insertion cheap.
        // With PathRow = 7, cell (2, 3) has index 17.
        freeCells_.insert(freeCells_.end(), px * PathRow + py);
      }
    }
  }

  // Linking waits until both grids are filled, because a dot also points to neighbours in later
  // columns.
  for (int gridX = 0; gridX < col; ++gridX)
    for (int gridY = 0; gridY < row; ++gridY) {
      Node& node = nodes[std::size_t(gridX)][std::size_t(gridY)];
      node.myNeighbours = GetNeighbours(gridX, gridY);
      node.obstacleNeighbours = GetObstacleNeighbours(gridX, gridY);
    }
}

// The order breaks ties when the line picks its next dot.
std::vector<Node*> DotMap::GetNeighbours(int x, int y) {
  std::vector<Node*> list;
  list.reserve(8);
  // These tests keep null out of the list, which Dotline::DrawMove reads without checking. A
  // corner dot gets 3 neighbours, an inner one 8.
  bool right = x<col - 1, left = x> 0, up = y<row - 1, down = y> 0;
  if (right) list.push_back(GetNode(x + 1, y));
  if (left) list.push_back(GetNode(x - 1, y));
  if (up) list.push_back(GetNode(x, y + 1));
  if (down) list.push_back(GetNode(x, y - 1));
  if (left && up) list.push_back(GetNode(x - 1, y + 1));
  if (right && up) list.push_back(GetNode(x + 1, y + 1));
  if (right && down) list.push_back(GetNode(x + 1, y - 1));
  if (left && down) list.push_back(GetNode(x - 1, y - 1));
  return list;
}

// Parallel to GetNeighbours. An outline segment has no edge cell: on the bottom and left outline the
// clamped index lands on the square cell beside it, on the top and right outline the entry is none.
std::vector<Path*> DotMap::GetObstacleNeighbours(int x, int y) {
  std::vector<Path*> list;
  list.reserve(8);
  bool right = x<col - 1, left = x> 0, up = y<row - 1, down = y> 0;
  // The crossed cell is the midpoint of the two dots in path coordinates. From dot (1, 1) to (2,
  // 1) the ends are (1, 1) and (3, 1), so the cell is (2, 1).
  if (right) list.push_back(y < row - 1 ? GetPath(2 * x, std::max(0, 2 * y - 1)) : nullptr);
  if (left) list.push_back(y < row - 1 ? GetPath(2 * x - 2, std::max(0, 2 * y - 1)) : nullptr);
  if (up) list.push_back(x < col - 1 ? GetPath(std::max(0, 2 * x - 1), 2 * y) : nullptr);
  if (down) list.push_back(x < col - 1 ? GetPath(std::max(0, 2 * x - 1), 2 * y - 2) : nullptr);
  // Diagonals need no clamping: with both neighbours present, the midpoint lies inside the path
  // grid.
  if (left && up) list.push_back(GetPath(2 * x - 2, 2 * y));
  if (right && up) list.push_back(GetPath(2 * x, 2 * y));
  if (right && down) list.push_back(GetPath(2 * x, 2 * y - 2));
  if (left && down) list.push_back(GetPath(2 * x - 2, 2 * y - 2));
  return list;
}

Path* DotMap::GetRandomThorn() {
  int n = PathCol * PathRow;
  if (n <= 0 || paths.empty()) return nullptr;
  int start = engine().platform.random->Range(0, n);
  if (start < 0 || start >= n) start = 0;
  // Each pass either returns or removes one stale index, so the loop ends.
  for (;;) {
    auto it = freeCells_.lower_bound(start);
    if (it == freeCells_.end()) it = freeCells_.begin();
    if (it == freeCells_.end()) return nullptr;
    int k = *it;
    // Undoes the column-major index: with PathRow = 7, 17 gives column 2, row 3.
    Path& cell = paths[std::size_t(k / PathRow)][std::size_t(k % PathRow)];
    if (!cell.IsThron) return &cell;
    freeCells_.erase(it); // marked a thorn without SetThorn: the index learns it here
  }
}

// Repeated calls for the same state do no harm, since the set ignores a second insert or erase.
// Dot cells are turned away so that they can never be drawn as thorns.
void DotMap::OnThornChanged(const Path& cell) {
  if (cell.IsVoid) return;
  if (cell.IsThron)
    freeCells_.erase(CellIndex(cell));
  else
    freeCells_.insert(CellIndex(cell));
}

bool DotMap::WithinReach(engine::Vec2 point) const {
  if (nodes.empty() || nodes.front().empty()) return false;
  // The first and last dots are opposite corners, so they bound the whole board. With 5 columns
  // and width 1, x may run from -3 to 3.
  engine::Vec2 low = nodes.front().front().getPos(), high = nodes.back().back().getPos();
  return point.x >= low.x - width && point.x <= high.x + width && point.y >= low.y - height &&
         point.y <= high.y + height;
}

void DotMap::EnterBonus() {
  for (auto& column : nodes)
    for (auto& node : column) node.ChangeColor(bonusDot);
}

void DotMap::QuitBonus() {
  for (auto& column : nodes)
    for (auto& node : column) node.ChangeColor(normalDot);
}

// Covers only add up, so the order of segments does not matter, but removing one means clearing
// all and marking the rest again, as Dotline::breakNode does.
void DotMap::ConnectPath(Node& current, Node& next) {
  // Segment ends in path coordinates; for neighbouring dots every interpolated value is a whole number.
  int px0 = 2 * current.gridX - 1, py0 = 2 * current.gridY - 1;
  int px1 = 2 * next.gridX - 1, py1 = 2 * next.gridY - 1;

  // The sum of grid coordinates minus 1 is the midpoint in path coordinates, the same cell that
  // GetObstacleNeighbours lists for inner segments.
  if (Path* wall = GetPath(current.gridX + next.gridX - 1, current.gridY + next.gridY - 1)) {
    if (!wall->IsVoid) {
      wall->IsObstacle = true;
      wall->ObstacleRoot = &current;
    }
  }

  // A vertical segment is left to the second pass; here it would divide by zero. The range is
  // clamped because an outer dot has coordinate -1 or PathCol.
  if (px0 != px1) {
    int lo = std::max(0, std::min(px0, px1)), hi = std::min(PathCol - 1, std::max(px0, px1));
    for (int px = lo; px <= hi; ++px) {
      // Height of the line in this column. From (1, 1) to (3, 3), column 2 gives 1 + 2 * 1 / 2 =
      // 2: cells below have the line above them, cells above have it beneath, and the cell on the
      // line gets neither mark.
      int sy = py0 + (py1 - py0) * (px - px0) / (px1 - px0);
      auto& column = paths[std::size_t(px)];
      for (int py = 0; py < PathRow; ++py) {
        Path& cell = column[std::size_t(py)];
        if (cell.IsVoid) continue;
        if (sy > py)
          cell.coverT = true;
        else if (sy < py)
          cell.coverB = true;
      }
    }
  }

  // The same by rows, for the left and right covers. A diagonal segment goes through both passes.
  if (py0 != py1) {
    int lo = std::max(0, std::min(py0, py1)), hi = std::min(PathRow - 1, std::max(py0, py1));
    for (int py = lo; py <= hi; ++py) {
      int sx = px0 + (px1 - px0) * (py - py0) / (py1 - py0);
      for (int px = 0; px < PathCol; ++px) {
        Path& cell = paths[std::size_t(px)][std::size_t(py)];
        if (cell.IsVoid) continue;
        if (sx > px)
          cell.coverR = true;
        else if (sx < px)
          cell.coverL = true;
      }
    }
  }
}

// Only shows cells; hiding them again is left to ResetMap.
void DotMap::ShowPaths() {
  for (auto& column : paths)
    for (auto& cell : column)
      if (!cell.IsVoid && cell.IsCaugh()) cell.Show(true);
}

void DotMap::ResetMap() {
  for (auto& column : paths)
    for (auto& cell : column)
      if (!cell.IsVoid) {
        cell.Reset();
        cell.Show(false);
      }
}

void DotMap::ResetLight() {
  for (auto& column : nodes)
    for (auto& node : column) node.ResetLight();
}

// The pointer leads into the grid itself, so Dotline can change the dot through it.
Node* DotMap::FindHit(engine::Vec2 point) {
  for (auto& column : nodes)
    for (auto& node : column)
      if (node.isHit(point)) return &node;
  return nullptr;
}

} // namespace pondle
