#include "graphics/generic_primitives.hpp"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "dos/memory_blocks.hpp"
#include "graphics/planar_line.hpp"
#include "graphics/wrap16.hpp"

namespace kaldir {

namespace {

int16_t Abs16(int16_t value) { return value < 0 ? Sub16(0, value) : value; }
int16_t Sign16(int16_t value) { return static_cast<int16_t>((value > 0) - (value < 0)); }

// The two ends of a range in unsigned order.
std::pair<uint16_t, uint16_t> Ordered(int16_t a, int16_t b) {
  auto low = static_cast<uint16_t>(a);
  auto high = static_cast<uint16_t>(b);
  if (low > high) std::swap(low, high);
  return {low, high};
}

struct Corners {
  int16_t XMin, YMin, XMax, YMax;
};

Corners OrderCorners(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const auto [xMin, xMax] = Ordered(x1, x2);
  const auto [yMin, yMax] = Ordered(y1, y2);
  return {static_cast<int16_t>(xMin), static_cast<int16_t>(yMin), static_cast<int16_t>(xMax),
          static_cast<int16_t>(yMax)};
}

void PlotOctants(Graph& graph, int16_t xc, int16_t yc, int16_t x, int16_t y, int16_t colour) {
  const Point16 points[8] = {
      {Add16(xc, y), Sub16(yc, x)}, {Sub16(xc, x), Add16(yc, y)}, {Sub16(xc, x), Sub16(yc, y)},
      {Sub16(xc, y), Sub16(yc, x)}, {Sub16(xc, y), Add16(yc, x)}, {Add16(xc, x), Sub16(yc, y)},
      {Add16(xc, y), Add16(yc, x)}, {Add16(xc, x), Add16(yc, y)},
  };
  for (const Point16& point : points) {
    if (graph.PutPixel(point.X, point.Y, colour)) ++graph.State.CircleCount;
  }
}

// The entry of screen line `line`, which runs from -1 to 768.
SpanList*& SpanEntry(GraphState& state, int16_t line) {
  return state.SpanTable[static_cast<std::size_t>(line + 1)];
}
SpanList& SpansOf(GraphState& state, int16_t line) { return *SpanEntry(state, line); }

bool InSpan(GraphState& state, int16_t x, int16_t line) {
  const SpanList& list = SpansOf(state, line);
  const auto ux = static_cast<uint16_t>(x);
  for (uint16_t i = 0; i < list.Count; ++i) {
    if (list.Spans[i].Start <= ux && ux <= list.Spans[i].End) return true;
  }
  return false;
}

void AddSpan(GraphState& state, int16_t start, int16_t line, int16_t end) {
  SpanList& list = SpansOf(state, line);
  if (list.Count >= kMaxSpansPerLine) return;
  list.Spans[list.Count] = {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
  ++list.Count;
}

// A span filled by the flood fill whose neighbours are still being explored: for each x of
// the span from left to right, first the line below, then the line above.
struct PendingSpan {
  int32_t Next;
  int16_t Right;
  int16_t Line;
  bool AboveNext;
};

// One step of the fill at (x, y): fills and records the run through the point when it has the
// old colour and is not yet recorded; returns whether it did.
bool FillRun(Graph& graph, int16_t x, int16_t y, uint8_t old, uint8_t fill,
             std::vector<PendingSpan>& pending) {
  if (InSpan(graph.State, x, y)) return false;
  if (graph.GetPixel(x, y) != old) return false;
  const int16_t left = graph.ScanLeft(x, y, old);
  const int16_t right = graph.ScanRight(x, y, old);
  graph.HLine(left, y, right, fill);
  AddSpan(graph.State, left, y, right);
  pending.push_back({left, right, y, false});
  return true;
}

// Visits the runs in the order of a recursion that, for each pixel of a run, fills from the
// pixel below and then from the pixel above; the work list keeps deep fills off the stack.
void FillRegion(Graph& graph, int16_t x, int16_t y, uint8_t old, uint8_t fill) {
  std::vector<PendingSpan> pending;
  if (!FillRun(graph, x, y, old, fill, pending)) return;
  // A driver that shows the fill colour as the old one changes nothing, and only the span
  // records could stop such a fill.
  if (graph.GetPixel(x, y) == old) return;
  while (!pending.empty()) {
    PendingSpan& span = pending.back();
    if (span.Next > span.Right) {
      pending.pop_back();
      continue;
    }
    const auto column = static_cast<int16_t>(span.Next);
    const int16_t line = span.AboveNext ? Add16(span.Line, 1) : Sub16(span.Line, 1);
    if (span.AboveNext) ++span.Next;
    span.AboveNext = !span.AboveNext;
    // FillRun may grow the list, so `span` is not used after this call.
    FillRun(graph, column, line, old, fill, pending);
  }
}

}  // namespace

bool GenericHLine(Graph& graph, int16_t x1, int16_t y, int16_t x2, int16_t colour) {
  const auto [from, to] = Ordered(x1, x2);
  for (uint16_t x = from;; ++x) {
    if (!graph.PutPixel(static_cast<int16_t>(x), y, colour)) return false;
    if (x == to) return true;
  }
}

bool GenericVLine(Graph& graph, int16_t x, int16_t y1, int16_t y2, int16_t colour) {
  const auto [from, to] = Ordered(y1, y2);
  for (uint16_t y = from;; ++y) {
    if (!graph.PutPixel(x, static_cast<int16_t>(y), colour)) return false;
    if (y == to) return true;
  }
}

void GenericBar(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const auto [from, to] = Ordered(y1, y2);
  // With the planar line behind the HLine slot, its rows run in one stretch of port code: the
  // same lines in the same order, without two indirect calls for every row.
  const GraphDriver& driver = graph.State.Driver;
  if (driver.HLine == LineBasedHLine && driver.Line == PlanarLine) {
    PlanarLineRows(graph, x1, x2, from, to, colour);
    return;
  }
  for (uint16_t y = from;; ++y) {
    if (!graph.HLine(x1, static_cast<int16_t>(y), x2, colour)) return;
    if (y == to) return;
  }
}

bool GenericLine(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  if (x1 == x2) return GenericVLine(graph, x1, y1, y2, colour);
  if (y1 == y2) return GenericHLine(graph, x1, y1, x2, colour);

  graph.PutPixel(x1, y1, colour);
  const int16_t dx = Sub16(x2, x1);
  const int16_t dy = Sub16(y2, y1);
  const int16_t sx = Sign16(dx);
  const int16_t sy = Sign16(dy);
  const int16_t adx = Abs16(dx);
  const int16_t ady = Abs16(dy);
  const bool yMajor = ady > adx;
  const auto major = static_cast<uint16_t>(yMajor ? ady : adx);
  const auto minor = static_cast<uint16_t>(yMajor ? adx : ady);

  int16_t x = x1;
  int16_t y = y1;
  auto err = static_cast<uint16_t>(major >> 1);
  for (uint16_t step = 0; step < major; ++step) {
    const bool borrow = err < minor;
    err = static_cast<uint16_t>(err - minor);
    if (borrow) {
      err = static_cast<uint16_t>(err + major);
      if (yMajor) {
        x = Add16(x, sx);
      } else {
        y = Add16(y, sy);
      }
    }
    if (yMajor) {
      y = Add16(y, sy);
    } else {
      x = Add16(x, sx);
    }
    if (!graph.PutPixel(x, y, colour)) return false;
  }
  return true;
}

void GenericClearViewport(Graph& graph, int16_t colour) {
  const ViewportBounds& view = graph.State.Viewport;
  graph.Bar(view.Left, view.Bottom, view.Right, view.Top, colour);
}

int16_t GenericScanRight(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  const auto wanted = static_cast<uint8_t>(colour);
  while (x <= graph.State.Viewport.Right && graph.GetPixel(x, y) == wanted) x = Add16(x, 1);
  return Sub16(x, 1);
}

int16_t GenericScanLeft(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  const auto wanted = static_cast<uint8_t>(colour);
  const ViewportBounds& view = graph.State.Viewport;
  while (view.Left <= x && x <= view.Right && graph.GetPixel(x, y) == wanted) x = Sub16(x, 1);
  return Add16(x, 1);
}

void GenericFloodFill(Graph& graph, int16_t x, int16_t y, int16_t colour) {
  GraphState& state = graph.State;
  const ViewportBounds view = state.Viewport;
  if (y < view.Bottom || y > view.Top || x < view.Left || x > view.Right) return;

  const uint8_t old = graph.GetPixel(x, y);
  const auto fill = static_cast<uint8_t>(colour);
  // Filling a region with its own colour would change nothing.
  if (old == fill) return;

  const int16_t firstLine = Sub16(view.Bottom, 1);
  const int16_t lastLine = Add16(view.Top, 1);
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    uint8_t* block = graph.Blocks.AllocBlock(sizeof(SpanList));
    std::memset(block, 0, sizeof(SpanList));
    SpanEntry(state, static_cast<int16_t>(line)) = new (block) SpanList{};
  }
  // The lines just outside the viewport count as filled over the whole width.
  AddSpan(state, view.Left, firstLine, view.Right);
  AddSpan(state, view.Left, lastLine, view.Right);

  FillRegion(graph, x, y, old, fill);

  for (int32_t line = firstLine; line <= lastLine; ++line) {
    SpanList*& list = SpanEntry(state, static_cast<int16_t>(line));
    graph.Blocks.FreeBlock(reinterpret_cast<uint8_t*>(list), sizeof(SpanList));
    list = nullptr;
  }
}

uint16_t GenericCircle(Graph& graph, int16_t xc, int16_t yc, int16_t radius, int16_t colour) {
  graph.State.CircleCount = 0;
  int16_t x = 0;
  int16_t y = radius;
  // The decision term reaches about 3 times the radius, past 16 bits for radii above some
  // thousands, where a wrapped term bends the outline; in 32 bits it cannot overflow, and it
  // agrees with 16 bits wherever those did not wrap.
  int32_t d = 3 - 2 * int32_t{radius};
  while (x < y) {
    PlotOctants(graph, xc, yc, x, y, colour);
    if (d < 0) {
      d += 4 * int32_t{x} + 6;
    } else {
      d += 4 * (int32_t{x} - y) + 10;
      y = Sub16(y, 1);
    }
    x = Add16(x, 1);
  }
  if (x == y) PlotOctants(graph, xc, yc, x, y, colour);
  return graph.State.CircleCount;
}

uint16_t GenericEllipse(Graph& graph, int16_t xc, int16_t yc, int16_t rx, int16_t ry,
                        int16_t colour) {
  const auto urx = static_cast<uint16_t>(rx);
  const auto ury = static_cast<uint16_t>(ry);
  // The decision terms reach 2 * rx^2 * ry and beyond: with radii of some thousands they no
  // longer fit 32 bits, and wrapped terms send the outline far outside its box. In 64 bits
  // they cannot overflow for any pair of 16-bit radii, and agree with 32 bits wherever those
  // did not wrap.
  const int64_t a2 = int64_t{urx} * urx;
  const int64_t b2 = int64_t{ury} * ury;
  uint16_t count = 0;
  uint16_t x = 0;
  uint16_t y = ury;

  const auto plot = [&](int16_t px, int16_t py) {
    if (graph.PutPixel(px, py, colour)) ++count;
  };
  const auto plotFour = [&]() {
    plot(Add16(xc, x), Add16(yc, y));
    plot(Sub16(xc, x), Add16(yc, y));
    plot(Add16(xc, x), Sub16(yc, y));
    plot(Sub16(xc, x), Sub16(yc, y));
  };

  int64_t d = b2 - ury * a2 + a2 / 4;
  int64_t px = 0;
  int64_t py = 2 * a2 * ury;

  plot(xc, Sub16(yc, ury));
  plot(xc, Add16(yc, ury));
  plot(Sub16(xc, urx), yc);
  plot(Add16(xc, urx), yc);

  while (px < py) {
    if (d > 0) {
      --y;
      py -= 2 * a2;
      d -= py;
    }
    ++x;
    px += 2 * b2;
    d += b2 + px;
    plotFour();
  }

  d += ((3 * (a2 - b2)) / 2 - (px + py)) / 2;

  while (y > 0) {
    if (d < 0) {
      ++x;
      px += 2 * b2;
      d += b2 + px;
    }
    --y;
    py -= 2 * a2;
    d += a2 - py;
    plotFour();
  }
  return count;
}

bool LineBasedHLine(Graph& graph, int16_t x1, int16_t y, int16_t x2, int16_t colour) {
  return graph.Line(x1, y, x2, y, colour);
}

bool LineBasedVLine(Graph& graph, int16_t x, int16_t y1, int16_t y2, int16_t colour) {
  return graph.Line(x, y1, x, y2, colour);
}

void FrameRect(Graph& graph, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const Corners c = OrderCorners(x1, y1, x2, y2);
  graph.HLine(Sub16(c.XMax, 1), c.YMin, Add16(c.XMin, 1), colour);
  graph.VLine(c.XMax, Sub16(c.YMax, 1), c.YMin, colour);
  graph.HLine(Add16(c.XMin, 1), c.YMax, c.XMax, colour);
  graph.VLine(c.XMin, c.YMin, c.YMax, colour);
}

}  // namespace kaldir
