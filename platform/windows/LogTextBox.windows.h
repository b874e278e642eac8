#pragma once
// The log viewer's read-only text box: the logic's text in a multi-line edit
// box, positions counted in the logic's units, and what the user looks at
// (the caret, the selection, the lines in view) kept while the text changes
// under it.
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/windows/EditLineEnds.windows.h"

namespace os::win {

class TLogTextBox {
public:
  // The box made by the window, in its font.
  void Attach(HWND Box);
  HWND Handle() const noexcept { return FBox; }

  // The whole text; the caret at its start, shown from its beginning.
  void Replace(std::u16string_view Text);
  // Text added at the end; a view that showed the last line follows it there.
  void Append(std::u16string_view Text);
  // The first Units units replaced by Text; the lines in view stay in view.
  void ReplaceStart(std::size_t Units, std::u16string_view Text);

  std::size_t Caret() const;
  // The caret there (clamped to the text) and scrolled into view.
  void PutCaret(std::size_t Position);

private:
  // What the user looks at, in the box's positions and lines.
  struct TView {
    std::size_t Anchor;
    std::size_t Caret;
    int FirstLine;
    int HorizontalOffset;  // pixels scrolled to the right
  };

  LRESULT Send(UINT Message, WPARAM WParam = 0, LPARAM LParam = 0) const;
  TView SaveView() const;
  void RestoreView(const TView& View, int FirstLine);
  bool CaretAtStart(std::size_t Start, std::size_t End) const;
  POINT PointOf(std::size_t Position) const;
  int FirstVisibleLine() const;
  int LineCount() const;
  int LineOf(std::size_t Position) const;
  int VisibleLineCount() const;
  bool ShowsLastLine() const;
  int LastPageLine() const;
  int HorizontalOffset() const;
  void ScrollToLine(int Line);
  void ScrollHorizontallyTo(int Offset);
  std::size_t TextLength() const;
  void ReplaceRange(std::size_t Start, std::size_t End, const std::wstring& Text);

  HWND FBox = nullptr;
  int FLineHeight = 1;
  TLineEnds FLineEnds;
};

}  // namespace os::win
