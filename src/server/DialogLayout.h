#pragma once
// Where a window's controls go, as rows and columns of its client area instead of coordinates
// written at each control: a TColumn is a left edge and a width; TRows runs down the window, each
// row starting below the one before, so a row added or grown moves every row under it (and the
// window's height, taken from the last row). TForm's AddControl takes the TBox a cell gives.
namespace vantrel {

// A control's place in its window's client area.
struct TBox {
  int X = 0, Y = 0, W = 0, H = 0;
  constexpr int Bottom() const { return Y + H; }
};

struct TColumn {
  int Left = 0, Width = 0;
  constexpr int Right() const { return Left + Width; }
  // The column gap to the right of this one.
  constexpr TColumn Then(int gap, int width) const { return {Right() + gap, width}; }
  // A column of width ending at right.
  static constexpr TColumn EndingAt(int right, int width) { return {right - width, width}; }
};

class TRows {
 public:
  explicit TRows(int top) : FTop(top), FBottom(top) {}
  // Starts a row height tall, gap below the end of the previous one; returns its top.
  int Add(int height, int gap = 0) {
    FTop = FBottom + gap;
    FBottom = FTop + height;
    return FTop;
  }
  int Top() const { return FTop; }
  int Bottom() const { return FBottom; }
  // A control in the current row: in column c, dy below the row's top, height tall.
  TBox Cell(TColumn c, int height, int dy = 0) const { return {c.Left, FTop + dy, c.Width, height}; }

 private:
  int FTop, FBottom;
};

}  // namespace vantrel
