// The graphics library's operations on the VGA driver with arbitrary coordinates, sizes and
// colours, negative and far off the screen included. After every operation: the registers are
// back in their default state, no block is held, nothing was written to display memory beyond
// the visible screen, and every pixel that changed lies where the operation may draw.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/memory_blocks.hpp"
#include "graphics/bitmap_text.hpp"
#include "graphics/generic_primitives.hpp"
#include "graphics/graph_driver.hpp"
#include "graphics/vga_driver.hpp"
#include "support/editor_harness.hpp"
#include "vga/vga_adapter.hpp"
#include "vga/video_bios.hpp"

namespace kaldir::fuzz {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kMaxOperations = 24;
constexpr int kMaxFloodFills = 2;
// At most this many bars of any size and viewport clears per input; later bars reach at most
// kNearBy pixels from their first corner each way, and later clears are left out. A bar over
// the screen draws 480 lines, which costs as much as all the other operations together.
constexpr int kMaxLargeAreas = 1;
constexpr int32_t kNearBy = 64;
// Radii beyond this are large; only an input of one operation (its code, four coordinates
// and its colour) may draw a curve with one. An ellipse of radii up to 127 reaches past the
// screen's edges from anywhere near its middle, and plots a quarter of the pixels of one of
// radii up to 255.
constexpr int16_t kMaxSmallRadius = 127;
constexpr std::size_t kOneOperation = 10;
// A flood fill runs inside a frame of at most this half size around its seed.
constexpr int32_t kMaxFillHalfWidth = 48;
constexpr int32_t kMaxFillHalfHeight = 32;

class CountedBlocks final : public BlockAllocator {
 public:
  uint8_t* AllocBlock(uint16_t size) override {
    ++Outstanding;
    return new uint8_t[size]();
  }
  void FreeBlock(uint8_t* block, uint16_t /*size*/) override {
    --Outstanding;
    delete[] block;
  }
  int Outstanding = 0;
};

struct VgaMachine {
  VgaMachine() : Bios(Adapter), G(Adapter, Bios, Blocks) {}
  VgaAdapter Adapter;
  VideoBios Bios;
  CountedBlocks Blocks;
  Graph G;
};

// Reads the operations out of the input, one byte at a time; zeros once it runs out.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return next_ >= size_; }
  uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
  int16_t Raw() { return static_cast<int16_t>(Byte() | Byte() << 8); }
  // Mostly coordinates near the screen, sometimes anything at all.
  int16_t Coordinate() {
    const int16_t raw = Raw();
    return (raw & 1) != 0 ? raw : static_cast<int16_t>((raw >> 1) % 720 - 40);
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// The pixels an operation may change: per axis a range of screen columns or library y values,
// or the whole axis when a bound cannot be given (a negative end is ordered as a large
// unsigned number by some operations and clipped as a negative one by others).
struct Box {
  int X1 = 0, X2 = -1, Y1 = 0, Y2 = -1;
  bool Anywhere = false;

  static Box Nothing() { return Box{}; }
  static Box Everywhere() {
    Box box;
    box.Anywhere = true;
    return box;
  }
  // The range spanned by values that must not wrap within 16 bits.
  static Box Spanning(std::initializer_list<int32_t> xs, std::initializer_list<int32_t> ys) {
    Box box;
    const auto axis = [](std::initializer_list<int32_t> values, int& low, int& high, int limit) {
      const int32_t lowest = *std::min_element(values.begin(), values.end());
      const int32_t highest = *std::max_element(values.begin(), values.end());
      if (lowest < 0 || highest > 32767) {
        low = 0;
        high = limit - 1;
      } else {
        low = lowest;
        high = highest;
      }
      return highest - lowest < 65536 && lowest >= -32768 && highest <= 32767;
    };
    const bool fitsX = axis(xs, box.X1, box.X2, kWidth);
    const bool fitsY = axis(ys, box.Y1, box.Y2, kHeight);
    if (!fitsX || !fitsY) return Everywhere();
    return box;
  }
  bool Holds(int column, int y) const {
    return Anywhere || (column >= X1 && column <= X2 && y >= Y1 && y <= Y2);
  }
};

// The visible part of display memory (four planes in each word), kept between operations to
// compare with.
using VisibleMemory = std::array<uint32_t, kVisiblePlaneBytes>;

void CopyVisible(const VgaAdapter& adapter, VisibleMemory& words) {
  std::memcpy(words.data(), adapter.Memory().data(), sizeof(words));
}

// Checks the state after an operation against `before`, the visible memory before it (the
// memory beyond the screen is blank after the mode set, and must stay so), and brings `before`
// up to date, line by line. `wrote` says whether the adapter saw any change to display memory at
// all.
void CheckAfter(const VgaMachine& machine, VisibleMemory& before, bool wrote, const Box& box,
                const std::string& what) {
  const VgaAdapter& adapter = machine.Adapter;
  const GraphicsControllerRegisters& gc = adapter.GraphicsController();
  if (gc.SetReset != 0 || gc.EnableSetReset != 0 || gc.DataRotate != 0 || gc.BitMask != 0xFF ||
      gc.GraphicsMode != 0 || gc.ReadMapSelect != 0 || adapter.Sequencer().MapMask != 0x0F) {
    Breach(what + " left the adapter's registers changed");
  }
  if (machine.Blocks.Outstanding != 0) Breach(what + " kept memory blocks");
  if (!wrote) return;
  const DisplayMemory& memory = adapter.Memory();
  if (!BlankBeyondScreen(memory)) {
    Breach(what + " wrote display memory beyond the screen");
  }
  if (box.Anywhere) {
    CopyVisible(adapter, before);
    return;
  }
  const uint32_t* now = memory.data();
  for (int line = 0; line < kHeight; ++line) {
    const std::size_t lineStart = static_cast<std::size_t>(line) * 80;
    // Whole screen lines that did not change are passed over at once.
    if (std::memcmp(now + lineStart, before.data() + lineStart, 80 * sizeof(uint32_t)) == 0) {
      continue;
    }
    const int y = kHeight - 1 - line;
    const bool lineInBox = y >= box.Y1 && y <= box.Y2;
    for (std::size_t byte = 0; byte < 80; ++byte) {
      const uint32_t changedPlanes = now[lineStart + byte] ^ before[lineStart + byte];
      if (changedPlanes == 0) continue;
      // A byte whose eight columns all lie in the box may change in any way.
      const int firstColumn = static_cast<int>(byte) * 8;
      if (lineInBox && firstColumn >= box.X1 && firstColumn + 7 <= box.X2) continue;
      const auto changed = static_cast<uint8_t>(changedPlanes | changedPlanes >> 8 |
                                                changedPlanes >> 16 | changedPlanes >> 24);
      for (int bit = 0; bit < 8; ++bit) {
        if ((changed & (0x80 >> bit)) == 0) continue;
        const int column = firstColumn + bit;
        if (!box.Holds(column, y)) {
          Breach(what + " changed pixel (" + std::to_string(column) + ", line " +
                 std::to_string(line) + ") outside where it draws");
        }
      }
    }
    std::memcpy(before.data() + lineStart, now + lineStart, 80 * sizeof(uint32_t));
  }
}

// A circle's or ellipse's radius as the input gives it when it lies within 7 bits or the input
// is that one operation (a negative radius being a large unsigned one to the ellipse);
// otherwise its low 7 bits. A radius of tens of thousands plots as many pixels off the screen
// and costs as much as a hundred inputs, so inputs of one operation try the wrap-around cases.
int16_t Radius(int16_t radius, bool anyRadius) {
  const bool large = radius < -kMaxSmallRadius || radius > kMaxSmallRadius;
  if (!large || anyRadius) return radius;
  return static_cast<int16_t>(radius & kMaxSmallRadius);
}

// The coordinate `far` brought within kNearBy of `near`, its sign kept.
int16_t NearBy(int16_t near, int16_t far) {
  const int32_t distance = static_cast<int32_t>(far) - near;
  return static_cast<int16_t>(near + distance % kNearBy);
}

Text SomeText(Input& in) {
  const int length = in.Byte() % 6;
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes.push_back(static_cast<char>(in.Byte()));
  return Text(bytes);
}

}  // namespace
}  // namespace kaldir::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kaldir;
  using namespace kaldir::fuzz;
  // One machine and one copy of the planes for every input. The machine enters graphics mode
  // once; each input starts from a copy of the adapter and the library's state as they were
  // then, which costs less than building the machine and setting the mode again.
  static VgaMachine* const machine = [] {
    auto* made = new VgaMachine;
    if (!InitGraph(made->G)) Breach("no VGA");
    SetDefaultFont(made->G);
    return made;
  }();
  static const VgaAdapter startAdapter = machine->Adapter;
  static const GraphState startState = machine->G.State;
  static VisibleMemory before;
  machine->Adapter = startAdapter;
  machine->G.State = startState;
  Graph& g = machine->G;
  CopyVisible(machine->Adapter, before);

  Input in(data, size);
  int floodFills = 0;
  int largeAreas = 0;
  const bool oneOperation = size <= kOneOperation;
  for (std::size_t op = 0; op < kMaxOperations && !in.Empty(); ++op) {
    const uint64_t changesBefore = machine->Adapter.ChangeCount();
    const uint8_t code = in.Byte();
    const int16_t a = in.Coordinate();
    const int16_t b = in.Coordinate();
    int16_t c = in.Coordinate();
    int16_t d = in.Coordinate();
    const int16_t colour = static_cast<int16_t>(in.Byte() % 20 - 2);  // -2 to 17
    Box box;
    std::string what;
    switch (code % 16) {
      case 0:
        g.PutPixel(a, b, colour);
        what = "PutPixel";
        box = Box::Spanning({a}, {b});
        break;
      case 1:
        g.GetPixel(a, b);
        what = "GetPixel";
        box = Box::Nothing();
        break;
      case 2:
        g.HLine(a, b, c, colour);
        what = "HLine";
        box = Box::Spanning({a, c}, {b});
        break;
      case 3:
        g.VLine(a, b, c, colour);
        what = "VLine";
        box = Box::Spanning({a}, {b, c});
        break;
      case 4:
        if (++largeAreas > kMaxLargeAreas) {
          c = NearBy(a, c);
          d = NearBy(b, d);
        }
        g.Bar(a, b, c, d, colour);
        what = "Bar";
        box = Box::Spanning({a, c}, {b, d});
        break;
      case 5:
        g.Line(a, b, c, d, colour);
        what = "Line";
        box = Box::Spanning({a, c}, {b, d});
        break;
      case 6:
        // The outline's edges leave out corners with a step of one, which reaches one pixel
        // past a rectangle of width or height 1.
        FrameRect(g, a, b, c, d, colour);
        what = "FrameRect";
        box = Box::Spanning({a - 1, c + 1, a + 1, c - 1}, {b - 1, d + 1, b + 1, d - 1});
        break;
      case 7:
        if (++largeAreas > kMaxLargeAreas) continue;
        g.ClearViewport(colour);
        what = "ClearViewport";
        box = Box::Everywhere();
        break;
      case 8:
        g.ScanRight(a, b, colour);
        g.ScanLeft(c, d, colour);
        what = "ScanRight and ScanLeft";
        box = Box::Nothing();
        break;
      case 9: {
        if (++floodFills > kMaxFloodFills) continue;
        // A frame around the fill's starting point, in a colour other than that point's,
        // bounds the region, so that a fill of the blank screen costs a small region rather
        // than all 307,200 pixels; the screen's edges still bound the frames that reach past
        // them. The frame and the fill together change only pixels inside the frame.
        const int32_t halfWidth = static_cast<uint16_t>(c) % kMaxFillHalfWidth + 1;
        const int32_t halfHeight = static_cast<uint16_t>(d) % kMaxFillHalfHeight + 1;
        const auto clampX = [](int32_t x) {
          return static_cast<int16_t>(std::clamp(x, -1, kWidth));
        };
        const auto clampY = [](int32_t y) {
          return static_cast<int16_t>(std::clamp(y, -1, kHeight));
        };
        const int16_t left = clampX(a - halfWidth);
        const int16_t right = clampX(a + halfWidth);
        const int16_t bottom = clampY(b - halfHeight);
        const int16_t top = clampY(b + halfHeight);
        const bool seedOnScreen = a >= 0 && a < kWidth && b >= 0 && b < kHeight;
        const auto frame = static_cast<int16_t>(seedOnScreen ? (g.GetPixel(a, b) ^ 1) & 0x0F : 1);
        g.HLine(left, bottom, right, frame);
        g.HLine(left, top, right, frame);
        g.VLine(left, bottom, top, frame);
        g.VLine(right, bottom, top, frame);
        g.FloodFill(a, b, colour);
        what = "FloodFill in a frame";
        box.X1 = std::max<int>(left, 0);
        box.X2 = std::min<int>(right, kWidth - 1);
        box.Y1 = std::max<int>(bottom, 0);
        box.Y2 = std::min<int>(top, kHeight - 1);
        break;
      }
      case 10:
        c = Radius(c, oneOperation);
        g.Circle(a, b, c, colour);
        what = "Circle";
        box = c < 0 ? Box::Nothing() : Box::Spanning({a - c, a + c}, {b - c, b + c});
        break;
      case 11: {
        c = Radius(c, oneOperation);
        d = Radius(d, oneOperation);
        g.Ellipse(a, b, c, d, colour);
        what = "Ellipse";
        const int32_t rx = static_cast<uint16_t>(c);
        const int32_t ry = static_cast<uint16_t>(d);
        box = Box::Spanning({a - rx, a + rx}, {b - ry - 1, b + ry + 1});
        break;
      }
      case 12: {
        const Text text = SomeText(in);
        OutTextXY(g, a, b, text, static_cast<int16_t>(colour - 1), colour);
        what = "OutTextXY";
        const int32_t right = a + 8 * static_cast<int32_t>(text.Length()) - 1;
        box = text.Empty() ? Box::Nothing() : Box::Spanning({a, right}, {b - 7, b});
        break;
      }
      case 13: {
        const Text text = SomeText(in);
        const auto w = static_cast<int16_t>(c % 12);
        const auto h = static_cast<int16_t>(d % 12);
        OutTextScaled(g, a, b, text, static_cast<int16_t>(colour - 1), colour, w, h);
        what = "OutTextScaled";
        box = Box::Everywhere();
        if (w > 0 && h > 0) {
          const int32_t right = a + 8 * w * static_cast<int32_t>(text.Length()) - 1;
          box = text.Empty() ? Box::Nothing() : Box::Spanning({a, right}, {b - 8 * h + 1, b});
        }
        break;
      }
      case 14: {
        const Text text = SomeText(in);
        g.OutTextCell(a, b, text, static_cast<int16_t>(colour - 1), colour);
        what = "OutTextCell";
        box = Box::Everywhere();
        break;
      }
      default:
        g.State.Driver.SetPaletteEntry(g, a,
                                       static_cast<int32_t>(b) << 16 | static_cast<uint16_t>(c));
        what = "SetPaletteEntry";
        box = Box::Nothing();
        break;
    }
    CheckAfter(*machine, before, machine->Adapter.ChangeCount() != changesBefore, box,
               what + " (" + std::to_string(a) + ", " + std::to_string(b) + ", " +
                   std::to_string(c) + ", " + std::to_string(d) + ", colour " +
                   std::to_string(colour) + ")");
  }
  return 0;
}
