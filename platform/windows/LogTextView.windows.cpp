/*
 * A window that draws a read-only text itself and answers the messages an edit box would. The text
 * and its line index live in a TLogText. The view keeps the anchor and caret as positions in it,
 * plus the first line in view, the pixels scrolled sideways and a goal x for up and down. Text
 * changes, caret moves and scrolling all end in Select, ScrollTo or Refresh, which invalidate what
 * changed and keep the system caret and the scroll bars in step. Painting lays out each line in
 * view on demand with a memory device context. WindowProcedure finds the object through
 * GWLP_USERDATA from WM_NCCREATE to WM_NCDESTROY.
 */
#include "platform/windows/LogTextView.windows.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/windows/Module.windows.h"

namespace os::win {

namespace {

// The only timer this window sets; WM_TIMER checks for this id.
constexpr UINT_PTR SelectingTimerId = 1;
// Often enough for a drag past an edge to scroll smoothly.
constexpr UINT SelectingIntervalMs = 50;
// Ids for the context menu. TrackPopupMenu with TPM_RETURNCMD returns one of them, or 0 when
// nothing was chosen.
enum MenuCommand : UINT { CopyCommand = 1, SelectAllCommand };

// 32513 is IDC_IBEAM, named here in its wide form.
HCURSOR BeamCursor() { return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)); }

// GetKeyState sets the high bit while the key is down, which makes the value negative.
bool IsPressed(int Key) { return ::GetKeyState(Key) < 0; }

// The point comes as two signed 16-bit halves. The short casts keep points left of or above the
// window negative, as they are while a drag has the capture.
POINT PointOfLParam(LPARAM LParam) { return {static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))}; }

// One space for each control character: every unit keeps its own place.
wchar_t ShownUnit(char16_t Unit) {
  // Units below the space, and DEL up to 0x9F, become spaces. Measuring and drawing then see one
  // glyph for each unit, so Ends and positions stay one to one.
  const bool Control = Unit < u' ' || (Unit >= 0x7F && Unit < 0xA0);
  return Control ? L' ' : static_cast<wchar_t>(Unit);
}

// Rounds towards minus infinity: a point above the view is in the line above.
long long RowOf(int Y, int LineHeight) {
  // The value is widened so negating Y cannot overflow. Example: with 16-pixel lines, Y -1 and Y
  // -16 give row -1 and Y -17 gives row -2, where plain division would give 0 for -1.
  return Y >= 0 ? Y / LineHeight : -((-static_cast<long long>(Y) + LineHeight - 1) / LineHeight);
}

// How far a point is beyond the edges of [0, Size): negative before, positive after.
int Beyond(int At, int Size) { return At < 0 ? At : At >= Size ? At - Size + 1 : 0; }

int Sign(int Value) { return (Value > 0) - (Value < 0); }

int CaretWidth() {
  DWORD Width = 1;
  // A failed query or a width of zero keeps the caret one pixel wide.
  if (!::SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &Width, 0) || Width == 0) Width = 1;
  return static_cast<int>(Width);
}

long long WheelLines(std::size_t Page) {
  UINT Lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
  // WHEEL_PAGESCROLL asks for a page per notch, given here as the Page lines the caller passes.
  return Lines == WHEEL_PAGESCROLL ? static_cast<long long>(Page) : Lines;
}

// No terminator is written; the callers that need one add it after the returned count.
std::size_t CopyUnits(std::u16string_view Text, wchar_t* To, std::size_t Most) {
  const std::size_t Count = std::min(Text.size(), Most);
  std::copy_n(Text.begin(), Count, To);
  return Count;
}

UINT MenuItemFlags(bool Enabled) { return static_cast<UINT>(MF_STRING | (Enabled ? MF_ENABLED : MF_GRAYED)); }

// Another program (a clipboard manager, a remote desktop) may hold the
// clipboard for a moment.
bool OpenClipboardSoon(HWND Owner) {
  // At most ten tries, 10 ms apart, before the copy is given up.
  constexpr int Tries = 10;
  for (int Try = 0; Try < Tries; ++Try) {
    if (::OpenClipboard(Owner)) return true;
    ::Sleep(10);
  }
  return false;
}

// ETO_OPAQUE with no characters only fills Area with the background colour, and that colour stays
// set in Dc afterwards.
void FillSolid(HDC Dc, const RECT& Area, COLORREF Colour) {
  ::SetBkColor(Dc, Colour);
  ::ExtTextOutW(Dc, 0, 0, ETO_OPAQUE, &Area, nullptr, 0, nullptr);
}

}  // namespace

// The colours of a read-only edit box: the parent's answer to
// WM_CTLCOLORSTATIC, and the system's for the selection, grey while another
// control has the focus.
struct TLogTextView::TColours {
  // Fills everything that is not a drawn unit: the margin, the rest of a line and the rows below
  // the text.
  HBRUSH Background;
  // Text and Back are the colours left in the device context by the parent's answer.
  COLORREF Text;
  COLORREF Back;
  COLORREF SelectedText;
  COLORREF SelectedBack;
};

// The window is destroyed before its class, because a class cannot be unregistered while a window
// of it exists.
TLogTextView::~TLogTextView() {
  if (FHandle != nullptr) ::DestroyWindow(FHandle);
  if (FRegistered != nullptr) ::UnregisterClassW(FRegistered, OwnModule());
}

void TLogTextView::Register() {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  // CS_DBLCLKS is what makes the system send the WM_LBUTTONDBLCLK that selects a run.
  Class.style = CS_DBLCLKS;
  Class.lpfnWndProc = &TLogTextView::WindowProcedure;
  Class.hInstance = OwnModule();
  Class.hCursor = BeamCursor();
  Class.lpszClassName = ClassName;
  // FRegistered is set only on success, so the destructor unregisters only a class this object
  // registered.
  if (RegisterOwnClass(Class, u"Cannot register the log text's window class")) FRegistered = ClassName;
}

void TLogTextView::Replace(std::u16string_view Text) {
  FText.Replace(Text);
  FAnchor = FCaret = 0;
  FFirstLine = 0;
  FLeft = 0;
  // Widths measured on the old text no longer count for the scroll bar.
  FWidestDrawn = 0;
  // -1 means no goal, so the next up or down starts from the caret's own x.
  FGoalX = -1;
  Refresh();
}

// Only the lines from the old last one down are drawn again, and only when
// they are in view.
void TLogTextView::Append(std::u16string_view Text) {
  if (Text.empty()) return;
  // This must be asked before the text grows; afterwards the old last page no longer shows the
  // last line.
  const bool Follows = ShowsLastLine();
  // The old last line is redrawn too, because the added text may continue it.
  const std::size_t LastLine = FText.LineCount() - 1;
  FText.Append(Text);
  if (Follows) ScrollTo(LastFirstLine(), FLeft);
  InvalidateFrom(LastLine);
  ShowScrollBars();
}

void TLogTextView::ReplaceStart(std::size_t Units, std::u16string_view Text) {
  const TLogText::TStartChange Change = FText.ReplaceStart(Units, Text);
  // A caret or anchor inside the replaced units collapses to position 0.
  FAnchor = Change.Moved(FAnchor);
  FCaret = Change.Moved(FCaret);
  // The same text stays at the top of the view, but the view goes no further down than the new
  // last page.
  FFirstLine = std::min(Change.MovedLine(FFirstLine), LastFirstLine());
  Refresh();
}

void TLogTextView::PutCaret(std::size_t Position) {
  const std::size_t At = std::min(Position, FText.Size());
  FGoalX = -1;
  Select(At, At);
  ScrollCaretIntoView();
}

LRESULT CALLBACK TLogTextView::WindowProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCCREATE) {
    // The object comes as CreateWindowEx's last argument. Returning FALSE from WM_NCCREATE without
    // it makes creation fail.
    auto* Self = static_cast<TLogTextView*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
    if (Self == nullptr) return FALSE;
    Self->FHandle = Window;
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto* Self = reinterpret_cast<TLogTextView*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE find no object and get the default handling.
  if (Self == nullptr) return ::DefWindowProcW(Window, Message, WParam, LParam);
  if (Message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
    // A null FHandle tells the destructor that no window is left to destroy. The measuring context
    // goes with the window.
    Self->FHandle = nullptr;
    Self->FMeasuring.Reset();
    return ::DefWindowProcW(Window, Message, WParam, LParam);
  }
  // Nothing thrown crosses the system's code: what failed (memory for a
  // copy of a large selection) is left undone, and the text stays.
  try {
    return Self->HandleMessage(Message, WParam, LParam);
  } catch (...) {
    return ::DefWindowProcW(Window, Message, WParam, LParam);
  }
}

LRESULT TLogTextView::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_CREATE: Create(); return 0;
    case WM_SETFONT:
      SetFont(reinterpret_cast<HFONT>(WParam));
      // The low word of LParam is WM_SETFONT's redraw flag.
      if (LOWORD(LParam) != 0) Refresh();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(FFont);
    // Paint covers every pixel itself, so erasing first would only make the window flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_SIZE:
      // A new size can leave the view past the last page or past the widest line sideways;
      // ScrollTo clamps it again.
      ScrollTo(FFirstLine, FLeft);
      ShowScrollBars();
      return 0;
    // Keeps the arrow keys with this window when it sits in a dialog.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS: TakeFocus(); return 0;
    case WM_KILLFOCUS: LoseFocus(); return 0;
    case WM_KEYDOWN: PressKey(WParam); return 0;
    case WM_LBUTTONDOWN: PressButton(PointOfLParam(LParam), WParam); return 0;
    case WM_LBUTTONDBLCLK: SelectRunAt(PointOfLParam(LParam)); return 0;
    case WM_MOUSEMOVE: MovePointer(PointOfLParam(LParam)); return 0;
    case WM_LBUTTONUP: StopSelecting(); return 0;
    case WM_CAPTURECHANGED:
      // Capture taken by another window ends the drag; capture taken by this view itself does not.
      if (reinterpret_cast<HWND>(LParam) != FHandle) StopSelecting();
      return 0;
    case WM_TIMER:
      if (WParam == SelectingTimerId) ScrollWhileSelecting();
      return 0;
    case WM_CONTEXTMENU: ShowMenu(LParam); return 0;
    case WM_MOUSEWHEEL: TurnWheel(GET_WHEEL_DELTA_WPARAM(WParam)); return 0;
    // Only the request is passed on; Scroll reads the thumb's position from the bar.
    case WM_VSCROLL: Scroll(SB_VERT, LOWORD(WParam)); return 0;
    case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(WParam)); return 0;
    default: return AnswerReading(Message, WParam, LParam);
  }
}

// An edit box's answers, for the programs that read one (see the header).
LRESULT TLogTextView::AnswerReading(UINT Message, WPARAM WParam, LPARAM LParam) {
  // A negative position, such as the edit box messages' -1, means the caret. Other positions are
  // clamped to the text.
  const auto AtOrCaret = [&] { return static_cast<int>(WParam) < 0 ? FCaret : std::min(WParam, FText.Size()); };
  switch (Message) {
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(FText.Size());
    case WM_GETTEXT: {
      // Without room for at least the terminator, nothing is copied.
      if (WParam == 0 || LParam == 0) return 0;
      auto* Buffer = reinterpret_cast<wchar_t*>(LParam);
      // One unit of the buffer is kept for the terminator.
      const std::size_t Copied = CopyUnits(FText.Text(), Buffer, WParam - 1);
      Buffer[Copied] = L'\0';
      return static_cast<LRESULT>(Copied);
    }
    case EM_GETSEL: {
      const auto Start = static_cast<DWORD>(SelectionStart());
      const auto End = static_cast<DWORD>(SelectionEnd());
      if (WParam != 0) *reinterpret_cast<DWORD*>(WParam) = Start;
      if (LParam != 0) *reinterpret_cast<DWORD*>(LParam) = End;
      // The packed result holds only 16-bit ends. Once the end passes 0xFFFF the result is -1, and
      // the full values are only in the DWORDs.
      return End > 0xFFFF ? -1 : MAKELRESULT(Start, End);
    }
    case EM_SETSEL: SetSelection(WParam, LParam); return 0;
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(FFirstLine);
    case EM_GETLINECOUNT: return static_cast<LRESULT>(FText.LineCount());
    case EM_LINEINDEX: {
      // -1 asks for the caret's line; a line past the last one gives -1.
      const std::size_t Line = static_cast<int>(WParam) < 0 ? FText.LineOf(FCaret) : WParam;
      return Line < FText.LineCount() ? static_cast<LRESULT>(FText.LineStart(Line)) : -1;
    }
    case EM_LINEFROMCHAR: return static_cast<LRESULT>(FText.LineOf(AtOrCaret()));
    // The length counts the line's characters only, without its CR or LF.
    case EM_LINELENGTH: return static_cast<LRESULT>(FText.LineText(FText.LineOf(AtOrCaret())).size());
    case EM_GETLINE: {
      if (WParam >= FText.LineCount() || LParam == 0) return 0;
      WORD Room = 0;
      // The caller's buffer gives its room in units in its first WORD, which is read before the
      // copy overwrites it. No terminator is added, and the count copied is the result.
      std::memcpy(&Room, reinterpret_cast<const void*>(LParam), sizeof(Room));
      return static_cast<LRESULT>(CopyUnits(FText.LineText(WParam), reinterpret_cast<wchar_t*>(LParam), Room));
    }
    case EM_POSFROMCHAR: {
      // A position equal to the size is allowed, because the end of the text has a point.
      if (WParam > FText.Size()) return -1;
      const POINT At = PointOf(WParam);
      // Each coordinate is packed into 16 bits, and a negative one survives as its low word.
      return MAKELRESULT(static_cast<WORD>(At.x), static_cast<WORD>(At.y));
    }
    // WParam counts columns of the average character width, turned into pixels here; LParam counts
    // lines.
    case EM_LINESCROLL: ScrollBy(static_cast<int>(LParam), static_cast<int>(WParam) * FCharWidth); return TRUE;
    case EM_SCROLLCARET: ScrollCaretIntoView(); return TRUE;
    default: return ::DefWindowProcW(FHandle, Message, WParam, LParam);
  }
}

// Measuring needs no window's device context: a memory one holds the font.
void TLogTextView::Create() {
  // The memory context is made here, and SetFont(nullptr) selects the system font into it. Line
  // height and widths are then valid until WM_SETFONT brings the parent's font.
  FMeasuring = TOwned<HDC, &FreeDc>(::CreateCompatibleDC(nullptr));
  SetFont(nullptr);
}

void TLogTextView::SetFont(HFONT Font) {
  FFont = Font;
  // Without the measuring context the metrics stay as they were.
  if (!FMeasuring) return;
  ::SelectObject(FMeasuring.Get(), Font != nullptr ? static_cast<HGDIOBJ>(Font) : ::GetStockObject(SYSTEM_FONT));
  TEXTMETRICW Metrics{};
  ::GetTextMetricsW(FMeasuring.Get(), &Metrics);
  FLineHeight = std::max<int>(Metrics.tmHeight, 1);
  FCharWidth = std::max<int>(Metrics.tmAveCharWidth, 1);
  // The margin is half an average character, but at least one pixel.
  FMargin = std::max(FCharWidth / 2, 1);
  // Widths measured in the old font no longer count.
  FWidestDrawn = 0;
}

TLogTextView::TLineLayout TLogTextView::Layout(std::size_t Line) const {
  const std::u16string_view Text = FText.LineText(Line);
  // Shown starts as spaces and Ends as zeros, and an empty line or a missing context leaves them
  // that way.
  TLineLayout Layout{FText.LineStart(Line), std::wstring(Text.size(), L' '), std::vector<int>(Text.size())};
  std::transform(Text.begin(), Text.end(), Layout.Shown.begin(), ShownUnit);
  SIZE Extent{};
  if (!Text.empty() && FMeasuring)
    ::GetTextExtentExPointW(FMeasuring.Get(), Layout.Shown.data(), static_cast<int>(Layout.Shown.size()), 0, nullptr,
                            Layout.Ends.data(), &Extent);
  return Layout;
}

// The horizontal scroll bar reaches the widest line drawn so far, or the
// longest line's estimate when that is wider: no line is measured before it
// is drawn.
void TLogTextView::NoteWidth(int Width) {
  if (Width <= FWidestDrawn) return;
  // The scroll bars are touched only when this line is wider than both the estimate and every
  // earlier line.
  const int Before = TextWidth();
  FWidestDrawn = Width;
  if (TextWidth() != Before) ShowScrollBars();
}

void TLogTextView::Paint() {
  PAINTSTRUCT Painting{};
  HDC Dc = ::BeginPaint(FHandle, &Painting);
  if (Dc == nullptr) return;
  // The parent answers WM_CTLCOLORSTATIC with Dc, and may set the text and background colours in
  // it that unselected text is drawn with.
  const TColours Colours = ColoursFor(Dc);
  const HGDIOBJ Previous =
      ::SelectObject(Dc, FFont != nullptr ? static_cast<HGDIOBJ>(FFont) : ::GetStockObject(SYSTEM_FONT));
  const SIZE Client = ClientSize();
  // Only the lines that cross the update rectangle are painted. Example: with 16-pixel lines,
  // rcPaint from 20 to 40 gives rows 1 and 2, that is lines FFirstLine + 1 and FFirstLine + 2.
  const std::size_t First =
      FFirstLine + static_cast<std::size_t>(std::max<LONG>(Painting.rcPaint.top, 0) / FLineHeight);
  const std::size_t End =
      std::min(FFirstLine + static_cast<std::size_t>(std::max<LONG>(Painting.rcPaint.bottom - 1, 0) / FLineHeight) + 1,
               FText.LineCount());
  for (std::size_t Line = First; Line < End; ++Line) PaintLine(Dc, Line, Colours, Client.cx);
  // The rows past the last line are filled. When the update lies wholly below the text, First is
  // past End and the fill starts at First.
  const RECT Below{0, LineTop(std::max(First, End)), Client.cx, Client.cy};
  if (Below.top < Below.bottom) ::FillRect(Dc, &Below, Colours.Background);
  ::SelectObject(Dc, Previous);
  ::EndPaint(FHandle, &Painting);
}

// Only the units in view are drawn, each run in its colours; a selected line
// end shows as a selected space after the line.
void TLogTextView::PaintLine(HDC Dc, std::size_t Line, const TColours& Colours, int Right) {
  const TLineLayout Layout = this->Layout(Line);
  // Each line drawn can widen the horizontal scroll range.
  NoteWidth(Layout.Width());
  const int Top = LineTop(Line);
  const int Bottom = Top + FLineHeight;
  const int Origin = TextLeft();
  const auto FirstFrom = [&](int X) {
    // Gives the first unit whose end lies past X, in the line's own coordinates.
    return static_cast<std::size_t>(std::upper_bound(Layout.Ends.begin(), Layout.Ends.end(), X) - Layout.Ends.begin());
  };
  // To takes in the unit that reaches the right edge, so a partly shown unit is drawn. From skips
  // the units that end at or before the left edge.
  const std::size_t To = std::min(FirstFrom(Right - Origin - 1) + 1, Layout.Ends.size());
  const std::size_t From = std::min(FirstFrom(-Origin), To);
  const auto InView = [&](std::size_t Position) {
    // The selection's ends are turned into unit indexes of this line and clipped to the drawn
    // range. A selection that began on an earlier line starts at From here, and one that goes on
    // to a later line ends at To.
    return std::clamp(Position < Layout.Start ? 0 : Position - Layout.Start, From, To);
  };
  const std::size_t SelectedFrom = InView(SelectionStart());
  const std::size_t SelectedTo = InView(SelectionEnd());
  const auto DrawUnits = [&](std::size_t Start, std::size_t End, COLORREF Text, COLORREF Back) {
    if (Start >= End) return;
    std::vector<INT> Advances(End - Start);
    // Each advance is the unit's own measured width, so every glyph lands where Ends put it.
    for (std::size_t Unit = Start; Unit < End; ++Unit) Advances[Unit - Start] = Layout.Ends[Unit] - Layout.LeftOf(Unit);
    // ETO_CLIPPED below keeps each run's glyphs inside this box.
    const RECT Box{Origin + Layout.LeftOf(Start), Top, Origin + Layout.LeftOf(End), Bottom};
    ::SetTextColor(Dc, Text);
    ::SetBkColor(Dc, Back);
    ::ExtTextOutW(Dc, Box.left, Top, ETO_OPAQUE | ETO_CLIPPED, &Box, Layout.Shown.data() + Start,
                  static_cast<UINT>(End - Start), Advances.data());
  };
  // The margin and anything left of the first drawn unit get the background.
  const RECT Before{0, Top, Origin + Layout.LeftOf(From), Bottom};
  if (Before.left < Before.right) ::FillRect(Dc, &Before, Colours.Background);
  DrawUnits(From, SelectedFrom, Colours.Text, Colours.Back);
  DrawUnits(SelectedFrom, SelectedTo, Colours.SelectedText, Colours.SelectedBack);
  DrawUnits(SelectedTo, To, Colours.Text, Colours.Back);
  RECT After{Origin + Layout.LeftOf(To), Top, Right, Bottom};
  const std::size_t LineEnd = FText.LineEnd(Line);
  // The line end counts as selected when the selection starts at or before the characters' end and
  // goes past it. It is shown only when the line's last unit is drawn and the line is not the
  // last.
  if (To == Layout.Ends.size() && Line + 1 < FText.LineCount() && SelectionStart() <= LineEnd &&
      SelectionEnd() > LineEnd) {
    FillSolid(Dc, {After.left, Top, After.left + FCharWidth, Bottom}, Colours.SelectedBack);
    After.left += FCharWidth;
  }
  if (After.left < After.right) ::FillRect(Dc, &After, Colours.Background);
}

TLogTextView::TColours TLogTextView::ColoursFor(HDC Dc) const {
  auto Background = reinterpret_cast<HBRUSH>(::SendMessageW(
      ::GetParent(FHandle), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(FHandle)));
  // When the parent gives no brush, the system's 3D face brush is used.
  if (Background == nullptr) Background = ::GetSysColorBrush(COLOR_3DFACE);
  const bool Focused = ::GetFocus() == FHandle;
  // Text and Back are read only now, after the parent's answer may have set them in Dc.
  return {Background, ::GetTextColor(Dc), ::GetBkColor(Dc),
          ::GetSysColor(Focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT),
          ::GetSysColor(Focused ? COLOR_HIGHLIGHT : COLOR_3DSHADOW)};
}

SIZE TLogTextView::ClientSize() const {
  RECT Client{};
  ::GetClientRect(FHandle, &Client);
  return {Client.right, Client.bottom};
}

// Whole lines, as a page counts them.
std::size_t TLogTextView::VisibleLines() const {
  // At least one line, even in a window shorter than a line, so a page and LastFirstLine never
  // count zero lines.
  return static_cast<std::size_t>(std::max<LONG>(ClientSize().cy / FLineHeight, 1));
}

// The first line in view when the last line is at the bottom.
std::size_t TLogTextView::LastFirstLine() const {
  const std::size_t Visible = VisibleLines();
  // Example: 100 lines with 30 in view give 70; a text that fits gives 0.
  return FText.LineCount() > Visible ? FText.LineCount() - Visible : 0;
}

int TLogTextView::TextWidth() const {
  const long long Estimate = static_cast<long long>(FText.LongestLine()) * FCharWidth;
  // The estimate is the longest line's units times the average width. The cap of INT_MAX / 2 keeps
  // adding the margins and subtracting the client width from overflowing an int.
  return static_cast<int>(std::min<long long>(std::max<long long>(Estimate, FWidestDrawn), INT_MAX / 2)) + 2 * FMargin;
}

int TLogTextView::LineTop(std::size_t Line) const noexcept {
  // Signed: lines above the view get negative tops, which invalidation then clips.
  return static_cast<int>((static_cast<long long>(Line) - static_cast<long long>(FFirstLine)) * FLineHeight);
}

POINT TLogTextView::PointOf(std::size_t Position) const {
  const std::size_t Line = FText.LineOf(Position);
  const TLineLayout Layout = this->Layout(Line);
  // A position inside a CR LF is placed at the characters' end.
  return {TextLeft() + Layout.LeftOf(std::min(Position, FText.LineEnd(Line)) - Layout.Start), LineTop(Line)};
}

std::size_t TLogTextView::PositionAt(POINT Point) const {
  const long long Line = static_cast<long long>(FFirstLine) + RowOf(Point.y, FLineHeight);
  const long long LastLine = static_cast<long long>(FText.LineCount()) - 1;
  // Points above or below the text fall to the first or the last line, and x is turned into the
  // line's own coordinates.
  return PositionInLine(static_cast<std::size_t>(std::clamp(Line, 0LL, LastLine)), Point.x - TextLeft());
}

// The unit boundary nearest to X, never inside a surrogate pair.
std::size_t TLogTextView::PositionInLine(std::size_t Line, int X) const {
  const TLineLayout Layout = this->Layout(Line);
  std::size_t Unit = 0;
  while (Unit < Layout.Ends.size() && Layout.LeftOf(Unit) + Layout.Ends[Unit] < 2 * X) ++Unit;
  // A boundary between the halves of a pair moves back to before the pair.
  if (Unit > 0 && Unit < Layout.Shown.size() && IS_LOW_SURROGATE(Layout.Shown[Unit]) &&
      IS_HIGH_SURROGATE(Layout.Shown[Unit - 1]))
    --Unit;
  return Layout.Start + Unit;
}

// Also true when the whole text fits in view.
bool TLogTextView::ShowsLastLine() const { return FFirstLine + VisibleLines() >= FText.LineCount(); }

// What stays in view is moved on the screen, and only the lines that come
// into view are drawn.
void TLogTextView::ScrollTo(std::size_t FirstLine, int Left) {
  const SIZE Client = ClientSize();
  // The view goes no further down than the last page, and no further right than the text's width
  // beyond the client width.
  FirstLine = std::min(FirstLine, LastFirstLine());
  Left = std::clamp(Left, 0, std::max<int>(TextWidth() - Client.cx, 0));
  // When nothing moved, there is no drawing and no scroll bar or caret update.
  if (FirstLine == FFirstLine && Left == FLeft) return;
  const long long Down = (static_cast<long long>(FirstLine) - static_cast<long long>(FFirstLine)) * FLineHeight;
  const int Right = Left - FLeft;
  FFirstLine = FirstLine;
  FLeft = Left;
  // A move smaller than the client area in both directions shifts the pixels and invalidates only
  // the uncovered strips; a larger one redraws everything.
  if (std::abs(Down) < Client.cy && std::abs(Right) < Client.cx) {
    // The caret is drawn over the text: moved with it, it would stay behind.
    ::HideCaret(FHandle);
    ::ScrollWindowEx(FHandle, -Right, -static_cast<int>(Down), nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    ::ShowCaret(FHandle);
  } else {
    ::InvalidateRect(FHandle, nullptr, FALSE);
  }
  ShowScrollBars();
  // The caret's screen point depends on the new FFirstLine and FLeft.
  PlaceCaret();
}

void TLogTextView::ScrollBy(long long Lines, int Pixels) {
  // Lines may be negative. The first line stops at 0 here, and ScrollTo clamps the bottom.
  const long long FirstLine = std::max(static_cast<long long>(FFirstLine) + Lines, 0LL);
  ScrollTo(static_cast<std::size_t>(FirstLine), FLeft + Pixels);
}

// A quarter of the width stays in view beside a caret scrolled to sideways.
void TLogTextView::ScrollCaretIntoView() {
  const std::size_t Line = FText.LineOf(FCaret);
  const std::size_t Visible = VisibleLines();
  std::size_t FirstLine = FFirstLine;
  // The view moves just far enough to put the caret's line at its top or its bottom edge.
  if (Line < FirstLine) FirstLine = Line;
  if (Line >= FirstLine + Visible) FirstLine = Line + 1 - Visible;
  const TLineLayout Layout = this->Layout(Line);
  NoteWidth(Layout.Width());
  const int X = Layout.LeftOf(std::min(FCaret, FText.LineEnd(Line)) - Layout.Start);
  const int Width = std::max<int>(ClientSize().cx - 2 * FMargin, 1);
  int Left = FLeft;
  if (X < Left) Left = X - Width / 4;
  // Example: with a width of 400 and the caret at x 1000, right of the view, Left becomes 700,
  // leaving a quarter of the width to the caret's right. A caret left of the view puts Left at x -
  // 100, and ScrollTo clamps anything below 0.
  if (X >= Left + Width) Left = X - Width * 3 / 4;
  ScrollTo(FirstLine, Left);
}

// Both bars stay, greyed when all fits, as an edit box's do: the client area
// never changes size under the text.
void TLogTextView::ShowScrollBars() const {
  // The vertical range runs in lines from 0 to the last, with the lines in view as the page. The
  // horizontal range runs in pixels.
  ShowScrollBar(SB_VERT, static_cast<int>(FText.LineCount()) - 1, static_cast<UINT>(VisibleLines()),
                static_cast<int>(FFirstLine));
  ShowScrollBar(SB_HORZ, TextWidth() - 1, static_cast<UINT>(std::max<LONG>(ClientSize().cx, 0)), FLeft);
}

// A bar is drawn again only when its thumb moves on the screen or it is
// greyed or not: under Wine that drawing is most of what a line appended out
// of view costs, and the thumb of a day's lines moves a pixel in hundreds.
void TLogTextView::ShowScrollBar(int Bar, int Max, UINT Page, int Position) const {
  const LONG Part = Bar == SB_VERT ? static_cast<LONG>(OBJID_VSCROLL) : static_cast<LONG>(OBJID_HSCROLL);
  const auto Drawn = [&] {
    SCROLLBARINFO Info{};
    Info.cbSize = sizeof(Info);
    ::GetScrollBarInfo(FHandle, Part, &Info);
    return Info;
  };
  // The values are set first without redrawing, and set again with redrawing only if the thumb or
  // the bar's state changed.
  const SCROLLBARINFO Before = Drawn();
  // SIF_DISABLENOSCROLL greys a bar that has nothing to scroll instead of hiding it.
  SCROLLINFO Wanted{
      sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, Max, Page, Position, 0};
  ::SetScrollInfo(FHandle, Bar, &Wanted, FALSE);
  const SCROLLBARINFO After = Drawn();
  if (After.xyThumbTop != Before.xyThumbTop || After.xyThumbBottom != Before.xyThumbBottom ||
      After.rgstate[0] != Before.rgstate[0])
    ::SetScrollInfo(FHandle, Bar, &Wanted, TRUE);
}

// The thumb's place comes from the bar itself, in 32 bits: the message's 16
// would stop a drag at line 65,535.
void TLogTextView::Scroll(int Bar, WORD Request) {
  SCROLLINFO Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SIF_ALL;
  ::GetScrollInfo(FHandle, Bar, &Info);
  const bool Vertical = Bar == SB_VERT;
  // A horizontal line step is one average character wide; a page is the bar's page, in lines or in
  // pixels.
  const long long Step = Vertical ? 1 : FCharWidth;
  const long long Page = std::max<long long>(Info.nPage, 1);
  long long To = Vertical ? static_cast<long long>(FFirstLine) : FLeft;
  switch (Request) {
    case SB_LINEUP: To -= Step; break;
    case SB_LINEDOWN: To += Step; break;
    case SB_PAGEUP: To -= Page; break;
    case SB_PAGEDOWN: To += Page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: To = Info.nTrackPos; break;
    case SB_TOP: To = 0; break;
    // SB_BOTTOM asks for the end of the range, which ScrollTo brings back to the last page.
    case SB_BOTTOM: To = Info.nMax; break;
    default: return;
  }
  To = std::clamp(To, 0LL, static_cast<long long>(INT_MAX));
  if (Vertical)
    ScrollTo(static_cast<std::size_t>(To), FLeft);
  else
    ScrollTo(FFirstLine, static_cast<int>(To));
}

// A wheel turned in smaller steps than a notch adds them up.
void TLogTextView::TurnWheel(short Delta) {
  FWheelDelta += Delta;
  const int Notches = FWheelDelta / WHEEL_DELTA;
  // Division truncates toward zero, so a part of a notch stays for the next turn in the same
  // direction. Example: deltas of 40, 40 and 40 give 0, 0 and then 1 notch.
  FWheelDelta -= Notches * WHEEL_DELTA;
  // A positive delta scrolls up, toward lower lines.
  ScrollBy(-Notches * WheelLines(VisibleLines()), 0);
}

void TLogTextView::InvalidateFrom(std::size_t Line) const { InvalidateLines(Line, FText.LineCount()); }

void TLogTextView::InvalidateLines(std::size_t From, std::size_t To) const {
  const SIZE Client = ClientSize();
  // Both lines count, from the top of From to the bottom of To, clipped to the client area; lines
  // wholly out of view invalidate nothing.
  const RECT Rows{0, std::max(LineTop(From), 0), Client.cx,
                  static_cast<int>(std::min<long long>(static_cast<long long>(LineTop(To + 1)), Client.cy))};
  if (Rows.top < Rows.bottom) ::InvalidateRect(FHandle, &Rows, FALSE);
}

void TLogTextView::Refresh() {
  ::InvalidateRect(FHandle, nullptr, FALSE);
  // Used whenever any line may have changed; the scroll bars and caret follow the new text.
  ShowScrollBars();
  PlaceCaret();
}

// Only the lines whose selection changed are drawn again.
void TLogTextView::Select(std::size_t Anchor, std::size_t Caret) {
  // With no selection before or after, only the caret moves and nothing is redrawn. Otherwise the
  // lines from the lowest to the highest of the old and new ends are redrawn.
  if (HasSelection() || Anchor != Caret) {
    const std::size_t From = std::min({FAnchor, FCaret, Anchor, Caret});
    const std::size_t To = std::max({FAnchor, FCaret, Anchor, Caret});
    InvalidateLines(FText.LineOf(From), FText.LineOf(To));
  }
  FAnchor = Anchor;
  FCaret = Caret;
  PlaceCaret();
}

void TLogTextView::SelectAll() {
  FGoalX = -1;
  Select(0, FText.Size());
}

void TLogTextView::MoveCaret(std::size_t Position, bool Extend) {
  FGoalX = -1;
  // Extending keeps the anchor; otherwise the selection collapses at Position.
  Select(Extend ? FAnchor : Position, Position);
  ScrollCaretIntoView();
}

// Up and down keep the caret's distance from the left over shorter lines.
void TLogTextView::MoveCaretToLine(std::size_t Line, bool Extend) {
  // The goal is taken from the caret by the first up or down and kept by those that follow; any
  // other move clears it. It is held in the line's coordinates, so scrolling sideways does not
  // change it.
  const int Goal = FGoalX >= 0 ? FGoalX : PointOf(FCaret).x - TextLeft();
  const std::size_t To = PositionInLine(Line, Goal);
  Select(Extend ? FAnchor : To, To);
  ScrollCaretIntoView();
  FGoalX = Goal;
}

void TLogTextView::PlaceCaret() const {
  // Only the focused window has the system caret, which TakeFocus creates and LoseFocus destroys.
  if (::GetFocus() != FHandle) return;
  const POINT At = PointOf(FCaret);
  ::SetCaretPos(At.x, At.y);
}

void TLogTextView::TakeFocus() {
  ::CreateCaret(FHandle, nullptr, CaretWidth(), FLineHeight);
  PlaceCaret();
  ::ShowCaret(FHandle);
  // The selection changes colour with the focus, so its lines are redrawn.
  if (HasSelection()) InvalidateLines(FText.LineOf(SelectionStart()), FText.LineOf(SelectionEnd()));
}

void TLogTextView::LoseFocus() {
  ::DestroyCaret();
  if (HasSelection()) InvalidateLines(FText.LineOf(SelectionStart()), FText.LineOf(SelectionEnd()));
}

std::size_t TLogTextView::SelectionStart() const noexcept { return std::min(FAnchor, FCaret); }
std::size_t TLogTextView::SelectionEnd() const noexcept { return std::max(FAnchor, FCaret); }

// An edit box's EM_SETSEL: a start of -1 drops the selection, an end of -1
// is the text's end, the caret goes to the end given; nothing scrolls.
void TLogTextView::SetSelection(WPARAM Start, LPARAM End) {
  FGoalX = -1;
  const int From = static_cast<int>(Start);
  // The ends are read as signed ints so that -1 in either parameter is seen.
  const int To = static_cast<int>(End);
  // Dropping the selection leaves the caret where it is.
  if (From == -1) return Select(FCaret, FCaret);
  const auto Clamped = [&](int Position) {
    // Any negative end, not only -1, means the text's end.
    return Position < 0 ? FText.Size() : std::min(static_cast<std::size_t>(Position), FText.Size());
  };
  Select(Clamped(From), Clamped(To));
}

// Without Shift an arrow ends a selection on its side.
void TLogTextView::PressKey(WPARAM Key) {
  const bool Shift = IsPressed(VK_SHIFT);
  const bool Control = IsPressed(VK_CONTROL);
  // Only the left and right keys use this: the caret stops at the selection's side without moving
  // further.
  const bool Collapses = !Shift && HasSelection();
  const std::size_t Line = FText.LineOf(FCaret);
  const std::size_t Page = VisibleLines();
  switch (Key) {
    case VK_LEFT:
      MoveCaret(Collapses ? SelectionStart() : Control ? FText.PreviousWord(FCaret) : FText.Previous(FCaret), Shift);
      break;
    case VK_RIGHT:
      MoveCaret(Collapses ? SelectionEnd() : Control ? FText.NextWord(FCaret) : FText.Next(FCaret), Shift);
      break;
    case VK_UP: MoveCaretToLine(Line > 0 ? Line - 1 : 0, Shift); break;
    case VK_DOWN: MoveCaretToLine(std::min(Line + 1, FText.LineCount() - 1), Shift); break;
    case VK_PRIOR:
      ScrollBy(-static_cast<long long>(Page), 0);
      // The view moves a page and the caret the same count of lines, so the caret keeps its row on
      // the screen where the text allows.
      MoveCaretToLine(Line > Page ? Line - Page : 0, Shift);
      break;
    case VK_NEXT:
      ScrollBy(static_cast<long long>(Page), 0);
      MoveCaretToLine(std::min(Line + Page, FText.LineCount() - 1), Shift);
      break;
    case VK_HOME: MoveCaret(Control ? 0 : FText.LineStart(Line), Shift); break;
    case VK_END: MoveCaret(Control ? FText.Size() : FText.LineEnd(Line), Shift); break;
    case 'A':
      if (Control) SelectAll();
      break;
    case 'C':
    // Ctrl+C and Ctrl+Insert both copy; without Ctrl these keys do nothing.
    case VK_INSERT:
      if (Control) Copy();
      break;
    default: break;
  }
}

void TLogTextView::PressButton(POINT Point, WPARAM Keys) {
  ::SetFocus(FHandle);
  const std::size_t At = PositionAt(Point);
  // Shift+click extends the selection from the anchor.
  MoveCaret(At, (Keys & MK_SHIFT) != 0);
  FSelecting = true;
  // The capture keeps mouse moves coming while the pointer is outside the window.
  FPointer = Point;
  ::SetCapture(FHandle);
}

// Past an edge the timer scrolls on while the pointer stays there.
void TLogTextView::MovePointer(POINT Point) {
  if (!FSelecting) return;
  FPointer = Point;
  const SIZE Client = ClientSize();
  const bool Inside = Beyond(Point.x, Client.cx) == 0 && Beyond(Point.y, Client.cy) == 0;
  if (Inside) {
    StopScrollingWhileSelecting();
    Select(FAnchor, PositionAt(Point));
  } else if (!FScrollingWhileSelecting) {
    // The timer counts as running only if SetTimer succeeded. The first scroll happens at once,
    // not after the first interval.
    FScrollingWhileSelecting = ::SetTimer(FHandle, SelectingTimerId, SelectingIntervalMs, nullptr) != 0;
    ScrollWhileSelecting();
  }
}

// The farther past the edge, the faster.
void TLogTextView::ScrollWhileSelecting() {
  const SIZE Client = ClientSize();
  const int Down = Beyond(FPointer.y, Client.cy);
  const int Right = Beyond(FPointer.x, Client.cx);
  // Example: 40 pixels below a view of 16-pixel lines scrolls 40 / 16 + 1 = 3 lines each tick.
  // Sideways, the step is the distance plus one average character.
  ScrollBy(Down / FLineHeight + Sign(Down), Right + Sign(Right) * FCharWidth);
  // The selection follows the point on the view's edge nearest the pointer.
  const POINT Inside{std::clamp<LONG>(FPointer.x, 0, std::max<LONG>(Client.cx - 1, 0)),
                     std::clamp<LONG>(FPointer.y, 0, std::max<LONG>(Client.cy - 1, 0))};
  Select(FAnchor, PositionAt(Inside));
}

void TLogTextView::StopScrollingWhileSelecting() {
  if (FScrollingWhileSelecting) ::KillTimer(FHandle, SelectingTimerId);
  FScrollingWhileSelecting = false;
}

void TLogTextView::StopSelecting() {
  // Both button-up and lost capture call this, and the flag makes a second call do nothing.
  if (!FSelecting) return;
  FSelecting = false;
  StopScrollingWhileSelecting();
  // ReleaseCapture sends WM_CAPTURECHANGED, which comes back here and stops at the flag already
  // cleared.
  if (::GetCapture() == FHandle) ::ReleaseCapture();
}

void TLogTextView::SelectRunAt(POINT Point) {
  const auto [From, To] = FText.RunAt(PositionAt(Point));
  FGoalX = -1;
  // The anchor goes to the run's start and the caret to its end.
  Select(From, To);
}

// From the keyboard (no point) the menu opens under the caret.
void TLogTextView::ShowMenu(LPARAM ScreenPoint) {
  ::SetFocus(FHandle);
  POINT At = PointOfLParam(ScreenPoint);
  // A menu asked for from the keyboard comes with -1, -1 as its point.
  if (At.x == -1 && At.y == -1) {
    At = PointOf(FCaret);
    // The menu opens below the caret's line, not over it.
    At.y += FLineHeight;
    ::ClientToScreen(FHandle, &At);
  }
  HMENU Menu = ::CreatePopupMenu();
  if (Menu == nullptr) return;
  ::AppendMenuW(Menu, MenuItemFlags(HasSelection()), CopyCommand, L"Копировать");
  ::AppendMenuW(Menu, MenuItemFlags(FText.Size() > 0), SelectAllCommand, L"Выделить всё");
  // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, and TPM_NONOTIFY sends
  // no menu notifications.
  const auto Command = static_cast<UINT>(
      ::TrackPopupMenu(Menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, At.x, At.y, 0, FHandle, nullptr));
  ::DestroyMenu(Menu);
  if (Command == CopyCommand) Copy();
  if (Command == SelectAllCommand) SelectAll();
}

void TLogTextView::Copy() const {
  if (!HasSelection()) return;
  const std::u16string Copied = FText.WithCrLf(SelectionStart(), SelectionEnd());
  // Room is kept for the terminator, and CF_UNICODETEXT takes moveable global memory.
  HGLOBAL Memory = ::GlobalAlloc(GMEM_MOVEABLE, (Copied.size() + 1) * sizeof(wchar_t));
  if (Memory == nullptr) return;
  auto* Units = static_cast<wchar_t*>(::GlobalLock(Memory));
  if (Units == nullptr) {
    ::GlobalFree(Memory);
    return;
  }
  Units[CopyUnits(Copied, Units, Copied.size())] = L'\0';
  ::GlobalUnlock(Memory);
  if (OpenClipboardSoon(FHandle)) {
    // Once SetClipboardData succeeds, the memory belongs to the clipboard and must not be freed.
    // On any failure it is freed below.
    if (::EmptyClipboard() && ::SetClipboardData(CF_UNICODETEXT, Memory) != nullptr)
      Memory = nullptr;  // the clipboard's now
    ::CloseClipboard();
  }
  if (Memory != nullptr) ::GlobalFree(Memory);
}

}  // namespace os::win
