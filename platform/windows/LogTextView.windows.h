#pragma once
// The log viewer's text on Windows: a read-only text box of our own. An edit
// box lays out every line of its text, and a day file of 16 MB kept the
// host's thread for most of a minute; this view keeps the text (TLogText) and
// draws only the lines in view, so that showing a day costs the lines on the
// screen and a line appended costs that line.
//
// For the user it is a read-only text box: a caret while it has the focus,
// selection by mouse (click, Shift+click, drag scrolling past the edges,
// double click for a word) and keys (arrows, Ctrl with the left and right
// arrows for words, Home, End, Page Up, Page Down, Ctrl+Home, Ctrl+End, each
// with Shift to extend, Ctrl+A), copying with Ctrl+C or Ctrl+Insert, a
// context menu (copy, select all), the mouse wheel and both scroll bars (the
// vertical one in lines, dragged beyond 16-bit positions). Tab leaves it as it
// leaves the other controls. Control characters show as spaces, one each, so
// that every unit has its place on the screen.
//
// Programs read it as they read an edit box, through these messages only:
// WM_GETTEXTLENGTH, WM_GETTEXT (the whole text, its line ends as they came),
// EM_GETSEL, EM_SETSEL, EM_GETFIRSTVISIBLELINE, EM_GETLINECOUNT, EM_LINEINDEX,
// EM_LINEFROMCHAR, EM_LINELENGTH, EM_GETLINE (a line without its line end),
// EM_POSFROMCHAR, EM_LINESCROLL and EM_SCROLLCARET. Positions count the UTF-16
// units of the text; beyond 65,535 only the pointer arguments of EM_GETSEL
// hold them whole.
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/LogText.windows.h"
#include "platform/windows/Window.windows.h"

namespace os::win {

class TLogTextView {
public:
  static constexpr const wchar_t* ClassName = L"OrvexLogText";

  TLogTextView() = default;
  ~TLogTextView();
  TLogTextView(const TLogTextView&) = delete;
  TLogTextView& operator=(const TLogTextView&) = delete;

  // Registers the window class for the view's life; the window is then made
  // as a child of that class with this view as its creation parameter. Raises
  // an Exception when the class cannot be registered.
  void Register();
  HWND Handle() const noexcept { return FHandle; }

  // The whole text; the caret at its start, shown from its beginning.
  void Replace(std::u16string_view Text);
  // Text added at the end; a view that showed the last line follows it there.
  void Append(std::u16string_view Text);
  // The first Units units replaced by Text; the lines in view stay in view,
  // the caret and the selection on their characters.
  void ReplaceStart(std::size_t Units, std::u16string_view Text);

  std::size_t Caret() const noexcept { return FCaret; }
  // The caret there (clamped to the text) and scrolled into view.
  void PutCaret(std::size_t Position);

private:
  // A line as drawn: its characters, control characters as spaces, and the
  // right edge of each unit in pixels from the line's left.
  struct TLineLayout {
    std::size_t Start;
    std::wstring Shown;
    std::vector<int> Ends;
    int LeftOf(std::size_t Unit) const noexcept { return Unit == 0 ? 0 : Ends[Unit - 1]; }
    int Width() const noexcept { return LeftOf(Ends.size()); }
  };
  struct TColours;

  static LRESULT CALLBACK WindowProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);
  LRESULT AnswerReading(UINT Message, WPARAM WParam, LPARAM LParam);

  // Measuring and drawing.
  void Create();
  void SetFont(HFONT Font);
  TLineLayout Layout(std::size_t Line) const;
  void NoteWidth(int Width);
  void Paint();
  void PaintLine(HDC Dc, std::size_t Line, const TColours& Colours, int Right);
  TColours ColoursFor(HDC Dc) const;

  // Places on the screen.
  SIZE ClientSize() const;
  std::size_t VisibleLines() const;
  std::size_t LastFirstLine() const;
  int TextWidth() const;
  int TextLeft() const noexcept { return FMargin - FLeft; }
  int LineTop(std::size_t Line) const noexcept;
  POINT PointOf(std::size_t Position) const;
  std::size_t PositionAt(POINT Point) const;
  std::size_t PositionInLine(std::size_t Line, int X) const;
  bool ShowsLastLine() const;

  // Scrolling.
  void ScrollTo(std::size_t FirstLine, int Left);
  void ScrollBy(long long Lines, int Pixels);
  void ScrollCaretIntoView();
  void ShowScrollBars() const;
  void ShowScrollBar(int Bar, int Max, UINT Page, int Position) const;
  void Scroll(int Bar, WORD Request);
  void TurnWheel(short Delta);
  void InvalidateFrom(std::size_t Line) const;
  void InvalidateLines(std::size_t From, std::size_t To) const;
  void Refresh();

  // The caret and the selection.
  void Select(std::size_t Anchor, std::size_t Caret);
  void SelectAll();
  void MoveCaret(std::size_t Position, bool Extend);
  void MoveCaretToLine(std::size_t Line, bool Extend);
  void PlaceCaret() const;
  void TakeFocus();
  void LoseFocus();
  bool HasSelection() const noexcept { return FAnchor != FCaret; }
  std::size_t SelectionStart() const noexcept;
  std::size_t SelectionEnd() const noexcept;
  void SetSelection(WPARAM Start, LPARAM End);

  // The user.
  void PressKey(WPARAM Key);
  void PressButton(POINT Point, WPARAM Keys);
  void MovePointer(POINT Point);
  void ScrollWhileSelecting();
  void StopScrollingWhileSelecting();
  void StopSelecting();
  void SelectRunAt(POINT Point);
  void ShowMenu(LPARAM ScreenPoint);
  void Copy() const;

  HWND FHandle = nullptr;
  const wchar_t* FRegistered = nullptr;
  TLogText FText;
  std::size_t FAnchor = 0;
  std::size_t FCaret = 0;
  std::size_t FFirstLine = 0;
  int FLeft = 0;  // pixels scrolled to the right
  HFONT FFont = nullptr;
  TOwned<HDC, &FreeDc> FMeasuring;
  int FLineHeight = 1;
  int FCharWidth = 1;  // an average character's, for estimates and steps
  int FMargin = 1;
  int FWidestDrawn = 0;
  int FGoalX = -1;  // where Up and Down keep the caret over shorter lines
  bool FSelecting = false;
  bool FScrollingWhileSelecting = false;
  POINT FPointer{};
  int FWheelDelta = 0;
};

}  // namespace os::win
