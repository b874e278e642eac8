#include "platform/windows/LogTextBox.windows.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"
#include "platform/windows/Window.windows.h"

namespace os::win {

namespace {

// The edit box's default limit would cut a day file of tens of megabytes.
constexpr WPARAM TextLimit = 0x7FFFFFFE;

// The edit box takes a scroll bar position of 16 signed bits.
constexpr int MostHorizontalOffset = 0x7FFF;

int LineHeightOf(HWND Box) {
  HDC Dc = ::GetDC(Box);
  if (Dc == nullptr) return 1;
  TEXTMETRICW Metrics{};
  {
    const TControlFont Font(Dc, Box);
    ::GetTextMetricsW(Dc, &Metrics);
  }
  ::ReleaseDC(Box, Dc);
  return std::max<int>(Metrics.tmHeight, 1);
}

bool SamePoint(POINT A, POINT B) { return A.x == B.x && A.y == B.y; }

}  // namespace

void TLogTextBox::Attach(HWND Box) {
  FBox = Box;
  FLineHeight = LineHeightOf(Box);
  Send(EM_SETLIMITTEXT, TextLimit);
}

void TLogTextBox::Replace(std::u16string_view Text) {
  const std::wstring BoxText = ToWide(FLineEnds.Replace(Text));
  const TDrawingStopped Stopped(FBox);
  Send(EM_SETLIMITTEXT, TextLimit);
  Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(BoxText.c_str()));
  Send(EM_SETSEL, 0, 0);
  Send(EM_SCROLLCARET);
}

// The box scrolls to the caret it puts after the text added; the view is then
// put back, or moved to the new end when it showed the old one.
void TLogTextBox::Append(std::u16string_view Text) {
  const std::wstring BoxText = ToWide(FLineEnds.Append(Text));
  if (BoxText.empty()) return;
  const TDrawingStopped Stopped(FBox);
  const TView Before = SaveView();
  const bool Follows = ShowsLastLine();
  const std::size_t End = TextLength();
  ReplaceRange(End, End, BoxText);
  RestoreView(Before, Follows ? LastPageLine() : Before.FirstLine);
}

// The lines in view move up by the lines dropped and down by the lines of the
// new start, so that the same lines stay in view.
void TLogTextBox::ReplaceStart(std::size_t Units, std::u16string_view Text) {
  const TLineEnds::TStartChange Change = FLineEnds.ReplaceStart(Units, Text);
  const std::wstring NewStart = ToWide(Change.BoxText);
  const TDrawingStopped Stopped(FBox);
  TView View = SaveView();
  const int LinesDropped = LineOf(Change.BoxUnits);
  ReplaceRange(0, Change.BoxUnits, NewStart);
  const int LinesAdded = LineOf(NewStart.size());
  const auto Moved = [&](std::size_t Box) {
    return Box < Change.BoxUnits ? 0 : Box - Change.BoxUnits + NewStart.size();
  };
  View.Anchor = Moved(View.Anchor);
  View.Caret = Moved(View.Caret);
  RestoreView(View, std::max(View.FirstLine + LinesAdded - LinesDropped, 0));
}

std::size_t TLogTextBox::Caret() const { return FLineEnds.FromBoxPosition(SaveView().Caret); }

void TLogTextBox::PutCaret(std::size_t Position) {
  const auto Box = static_cast<WPARAM>(std::min(FLineEnds.ToBoxPosition(Position), TextLength()));
  Send(EM_SETSEL, Box, static_cast<LPARAM>(Box));
  Send(EM_SCROLLCARET);
}

LRESULT TLogTextBox::Send(UINT Message, WPARAM WParam, LPARAM LParam) const {
  return ::SendMessageW(FBox, Message, WParam, LParam);
}

TLogTextBox::TView TLogTextBox::SaveView() const {
  DWORD Start = 0;
  DWORD End = 0;
  Send(EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
  const bool Backwards = CaretAtStart(Start, End);
  return {Backwards ? End : Start, Backwards ? Start : End, FirstVisibleLine(), HorizontalOffset()};
}

// The selection first: the box may scroll to its caret.
void TLogTextBox::RestoreView(const TView& View, int FirstLine) {
  Send(EM_SETSEL, static_cast<WPARAM>(View.Anchor), static_cast<LPARAM>(View.Caret));
  ScrollToLine(FirstLine);
  ScrollHorizontallyTo(View.HorizontalOffset);
}

// EM_GETSEL orders the ends; a selection the user made backwards has the
// caret at its start, which only the caret's place tells, and the box has a
// caret only while it has the focus.
bool TLogTextBox::CaretAtStart(std::size_t Start, std::size_t End) const {
  POINT Caret{};
  if (Start == End || ::GetFocus() != FBox || !::GetCaretPos(&Caret)) return false;
  return SamePoint(Caret, PointOf(Start)) && !SamePoint(Caret, PointOf(End));
}

POINT TLogTextBox::PointOf(std::size_t Position) const {
  const LRESULT Point = Send(EM_POSFROMCHAR, static_cast<WPARAM>(Position));
  return {static_cast<short>(LOWORD(Point)), static_cast<short>(HIWORD(Point))};
}

int TLogTextBox::FirstVisibleLine() const { return static_cast<int>(Send(EM_GETFIRSTVISIBLELINE)); }

int TLogTextBox::LineCount() const { return static_cast<int>(Send(EM_GETLINECOUNT)); }

int TLogTextBox::LineOf(std::size_t Position) const {
  return static_cast<int>(Send(EM_LINEFROMCHAR, static_cast<WPARAM>(Position)));
}

// Whole lines, as the box counts them when it scrolls.
int TLogTextBox::VisibleLineCount() const {
  RECT Format{};
  Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  return std::max<int>((Format.bottom - Format.top) / FLineHeight, 1);
}

bool TLogTextBox::ShowsLastLine() const { return FirstVisibleLine() + VisibleLineCount() >= LineCount(); }

int TLogTextBox::LastPageLine() const { return std::max(LineCount() - VisibleLineCount(), 0); }

// The box has no place for the end of its text: a view starting at the empty
// last line has nothing to show sideways.
int TLogTextBox::HorizontalOffset() const {
  const auto LineStart = static_cast<std::size_t>(Send(EM_LINEINDEX, static_cast<WPARAM>(FirstVisibleLine())));
  if (LineStart >= TextLength()) return 0;
  RECT Format{};
  Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  return Format.left - PointOf(LineStart).x;
}

void TLogTextBox::ScrollToLine(int Line) {
  const int By = Line - FirstVisibleLine();
  if (By != 0) Send(EM_LINESCROLL, 0, By);
}

// EM_LINESCROLL counts columns of an average character's width: the pixels
// go through the scroll bar's position instead.
void TLogTextBox::ScrollHorizontallyTo(int Offset) {
  if (HorizontalOffset() == Offset) return;
  const auto Position = static_cast<WORD>(std::clamp(Offset, 0, MostHorizontalOffset));
  Send(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, Position));
}

std::size_t TLogTextBox::TextLength() const { return static_cast<std::size_t>(::GetWindowTextLengthW(FBox)); }

void TLogTextBox::ReplaceRange(std::size_t Start, std::size_t End, const std::wstring& Text) {
  Send(EM_SETSEL, static_cast<WPARAM>(Start), static_cast<LPARAM>(End));
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Text.c_str()));
}

}  // namespace os::win
