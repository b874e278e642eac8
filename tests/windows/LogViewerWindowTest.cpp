// The log viewer's Win32 view on a real display, driven by handlers of the
// test's own: what the controls are, where they sit, what the user's actions
// raise, and what the logic's calls do to the controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/LogViewerWindow.h"
#include "platform/Text.h"
#include "platform/windows/LogTextView.windows.h"
#include "tests/support/WindowTestSupport.windows.h"

namespace {

using namespace windowtest;

const std::wstring Caption = L"Просмотр лога";

// Shown, and nothing of it or of its controls waiting to be drawn.
bool IsDrawn(HWND Window) {
  if (Window == nullptr || !::IsWindowVisible(Window) || ::GetUpdateRect(Window, nullptr, FALSE)) return false;
  for (HWND Child = ::GetWindow(Window, GW_CHILD); Child != nullptr; Child = ::GetWindow(Child, GW_HWNDNEXT))
    if (::IsWindowVisible(Child) && ::GetUpdateRect(Child, nullptr, FALSE)) return false;
  return true;
}

// Counts the events and runs, on the window's thread, what the test asks of
// the controls (see LogViewerView::OnWindowThread).
class TScratchHandlers final : public os::ILogViewerHandlers {
public:
  void FormCreate(os::ILogViewerControls& Controls) override {
    Controls.SetFileNames({u"a_2026.03.01.log", u"a_2026.03.03.log", u"a_2026.03.02.log"});
    Controls.SelectFileName(u"a_2026.03.03.log");
    Controls.ReplaceText(u"first line\r\nsecond line\r\n");
  }
  void FormShow(os::ILogViewerControls& Controls) override {
    ShownDrawn = IsDrawn(::FindWindowW(nullptr, Caption.c_str()));
    ++Shows;
    if (ShowWork) ShowWork(Controls);
  }
  void cbbLogFilesChange(os::ILogViewerControls&) override { ++Changes; }
  void cbbLogFilesDropDown(os::ILogViewerControls&) override { ++DropDowns; }
  void btnOpenDirClick(os::ILogViewerControls& Controls) override {
    ++FolderClicks;
    std::function<void(os::ILogViewerControls&)> Work;
    {
      std::lock_guard<std::mutex> Lock(WorkGuard);
      Work.swap(PendingWork);
    }
    if (Work) Work(Controls);
  }
  void tmrCheckFileTimer(os::ILogViewerControls&) override { ++Ticks; }

  std::atomic<int> Shows{0};
  std::atomic<bool> ShownDrawn{false};
  // What FormShow does besides counting, as a long reading would.
  std::function<void(os::ILogViewerControls&)> ShowWork;
  std::atomic<int> Changes{0};
  std::atomic<int> DropDowns{0};
  std::atomic<int> FolderClicks{0};
  std::atomic<int> Ticks{0};
  std::mutex WorkGuard;
  std::function<void(os::ILogViewerControls&)> PendingWork;
};

// The window's parts as the driver thread finds them.
struct TParts {
  HWND Window;
  HWND FileList;
  HWND EncodingList;
  HWND FolderButton;
  HWND Text;
  HWND Notice;
};

TParts FindParts(HWND Window) {
  const auto Lists = ChildrenOfClass(Window, L"ComboBox");
  const auto Buttons = ChildrenOfClass(Window, L"Button");
  const auto Texts = ChildrenOfClass(Window, os::win::TLogTextView::ClassName);
  const auto Statics = ChildrenOfClass(Window, L"Static");
  if (Lists.size() != 2 || Buttons.size() != 1 || Texts.size() != 1 || Statics.size() != 1) {
    ADD_FAILURE() << "controls: " << Lists.size() << " lists, " << Buttons.size() << " buttons, " << Texts.size()
                  << " texts, " << Statics.size() << " notices";
    return {Window, nullptr, nullptr, nullptr, nullptr, nullptr};
  }
  return {Window, Lists[0], Lists[1], Buttons[0], Texts[0], Statics[0]};
}

void SendCommand(HWND Control, WORD Code) {
  ::SendMessageW(::GetParent(Control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(Control), Code),
                 reinterpret_cast<LPARAM>(Control));
}

std::u16string Padded(std::size_t Value, std::size_t Width) {
  const std::u16string Text = IntToText(static_cast<int64_t>(Value));
  return std::u16string(Text.size() < Width ? Width - Text.size() : 0, u'0') + Text;
}

// A day's log as the driver writes it, each line ended by End; every 40th
// line carries a data dump wider than the window.
std::u16string LogLine(std::size_t Number, std::u16string_view End = u"\r\n") {
  std::u16string Line = u"03.03.2026 " + Padded(Number / 3600 % 24, 2) + u":" + Padded(Number / 60 % 60, 2) + u":" +
                        Padded(Number % 60, 2) + u"." + Padded(Number % 1000, 3) + u"\tINFO\tОплата картой: операция " +
                        Padded(Number, 6) + u" завершена, код ответа 00";
  if (Number % 40 == 0) {
    Line += u": \t";
    for (int Tag = 0; Tag < 100; ++Tag) Line += u"9F 02 ";
  }
  return Line + std::u16string(End);
}

std::u16string LogLines(std::size_t First, std::size_t Count, std::u16string_view End = u"\r\n") {
  std::u16string Lines;
  for (std::size_t Number = First; Number < First + Count; ++Number) Lines += LogLine(Number, End);
  return Lines;
}

int FirstVisibleLine(HWND Box) { return static_cast<int>(::SendMessageW(Box, EM_GETFIRSTVISIBLELINE, 0, 0)); }
int LineCount(HWND Box) { return static_cast<int>(::SendMessageW(Box, EM_GETLINECOUNT, 0, 0)); }

std::size_t LineStart(HWND Box, int Line) {
  return static_cast<std::size_t>(::SendMessageW(Box, EM_LINEINDEX, static_cast<WPARAM>(Line), 0));
}

std::wstring LineText(HWND Box, int Line) {
  const auto Length = ::SendMessageW(Box, EM_LINELENGTH, LineStart(Box, Line), 0);
  std::wstring Text(static_cast<std::size_t>(std::max<LRESULT>(Length, 1)), L'\0');
  // EM_GETLINE reads the buffer's size from its first word.
  const auto Size = static_cast<WORD>(Text.size());
  std::memcpy(Text.data(), &Size, sizeof(Size));
  const auto Copied = ::SendMessageW(Box, EM_GETLINE, static_cast<WPARAM>(Line), reinterpret_cast<LPARAM>(Text.data()));
  Text.resize(static_cast<std::size_t>(std::max<LRESULT>(Copied, 0)));
  return Text;
}

// The selection of a box that selects within one line.
std::wstring SelectedText(HWND Box) {
  const auto [Start, End] = EditSelection(Box);
  const int Line = static_cast<int>(::SendMessageW(Box, EM_LINEFROMCHAR, Start, 0));
  return LineText(Box, Line).substr(Start - LineStart(Box, Line), End - Start);
}

POINT PointOf(HWND Box, std::size_t Position) {
  const LRESULT Point = ::SendMessageW(Box, EM_POSFROMCHAR, static_cast<WPARAM>(Position), 0);
  return {static_cast<short>(LOWORD(Point)), static_cast<short>(HIWORD(Point))};
}

// Where the first line in view starts: left of the box when it is scrolled to
// the right.
int LeftOfFirstLine(HWND Box) { return PointOf(Box, LineStart(Box, FirstVisibleLine(Box))).x; }

// The last line of a text ending in a line break, and the empty line after
// it, are whole in view. The box has no place for the end of its text itself.
bool ShowsTheEnd(HWND Box) {
  const int First = FirstVisibleLine(Box);
  const int LastText = LineCount(Box) - 2;
  const int LineHeight = PointOf(Box, LineStart(Box, First + 1)).y - PointOf(Box, LineStart(Box, First)).y;
  RECT Client{};
  ::GetClientRect(Box, &Client);
  // Farther down a line's place does not fit the 16 bits it is told in.
  if (LineHeight <= 0 || LastText < First || LastText - First > Client.bottom / LineHeight) return false;
  const int Top = PointOf(Box, LineStart(Box, LastText)).y;
  return Top >= 0 && Top + 2 * LineHeight <= Client.bottom;
}

// The line a position is in.
int LineOf(HWND Box, std::size_t Position) {
  return static_cast<int>(::SendMessageW(Box, EM_LINEFROMCHAR, static_cast<WPARAM>(Position), 0));
}

SCROLLINFO ScrollBar(HWND Box, int Bar) {
  SCROLLINFO Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SIF_ALL;
  ::GetScrollInfo(Box, Bar, &Info);
  return Info;
}

// A point inside the character at a position, nearer its left edge.
POINT At(HWND Box, std::size_t Position) {
  const POINT Point = PointOf(Box, Position);
  return {Point.x + 1, Point.y + 3};
}

LPARAM PointParam(POINT Point) { return MAKELPARAM(static_cast<WORD>(Point.x), static_cast<WORD>(Point.y)); }

// The left button as the mouse reports it to the window under it, with the
// keys (MK_SHIFT) held.
void Click(HWND Box, POINT Point, WPARAM Keys = 0) {
  ::SendMessageW(Box, WM_LBUTTONDOWN, MK_LBUTTON | Keys, PointParam(Point));
  ::SendMessageW(Box, WM_LBUTTONUP, Keys, PointParam(Point));
}

void DoubleClick(HWND Box, POINT Point) {
  Click(Box, Point);
  ::SendMessageW(Box, WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(Point));
  ::SendMessageW(Box, WM_LBUTTONUP, 0, PointParam(Point));
}

void Drag(HWND Box, POINT From, POINT To) {
  ::SendMessageW(Box, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(From));
  ::SendMessageW(Box, WM_MOUSEMOVE, MK_LBUTTON, PointParam(To));
  ::SendMessageW(Box, WM_LBUTTONUP, 0, PointParam(To));
}

INPUT KeyInput(WORD Key, DWORD Flags) {
  INPUT Input{};
  Input.type = INPUT_KEYBOARD;
  Input.ki.wVk = Key;
  Input.ki.dwFlags = Flags;
  return Input;
}

// Keys typed at the keyboard, to the window with the focus: each pressed in
// order, then let go in reverse. They arrive after this returns.
void PressKeys(std::initializer_list<WORD> Keys) {
  std::vector<INPUT> Inputs;
  for (const WORD Key : Keys) Inputs.push_back(KeyInput(Key, 0));
  for (auto Key = std::rbegin(Keys); Key != std::rend(Keys); ++Key) Inputs.push_back(KeyInput(*Key, KEYEVENTF_KEYUP));
  ::SendInput(static_cast<UINT>(Inputs.size()), Inputs.data(), sizeof(INPUT));
}

// A button of the mouse pressed and let go where the pointer is put, on the
// screen.
void ClickOnScreen(POINT Point, DWORD Down, DWORD Up) {
  ::SetCursorPos(Point.x, Point.y);
  INPUT Inputs[2]{};
  for (INPUT& Input : Inputs) Input.type = INPUT_MOUSE;
  Inputs[0].mi.dwFlags = Down;
  Inputs[1].mi.dwFlags = Up;
  ::SendInput(2, Inputs, sizeof(INPUT));
}

std::wstring ClipboardText() {
  if (!::OpenClipboard(nullptr)) return L"(the clipboard is busy)";
  std::wstring Text;
  if (HANDLE Data = ::GetClipboardData(CF_UNICODETEXT); Data != nullptr) {
    if (const auto* Units = static_cast<const wchar_t*>(::GlobalLock(Data)); Units != nullptr) {
      Text = Units;
      ::GlobalUnlock(Data);
    }
  }
  ::CloseClipboard();
  return Text;
}

// The control with the input focus on the window's thread.
HWND FocusOf(HWND Window) {
  GUITHREADINFO Info{};
  Info.cbSize = sizeof(Info);
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(Window, nullptr), &Info);
  return Info.hwndFocus;
}

HWND OpenMenu() {
  HWND Menu = nullptr;
  WaitUntil([&] { return (Menu = ::FindWindowW(L"#32768", nullptr)) != nullptr && ::IsWindowVisible(Menu); },
            std::chrono::seconds(3));
  return Menu != nullptr && ::IsWindowVisible(Menu) ? Menu : nullptr;
}

std::size_t ColourCount(const testsupport::RgbImage& Image) {
  std::set<uint32_t> Colours;
  for (std::size_t At = 0; At + 2 < Image.Rgb.size(); At += 3)
    Colours.insert(uint32_t{Image.Rgb[At]} << 16 | uint32_t{Image.Rgb[At + 1]} << 8 | Image.Rgb[At + 2]);
  return Colours.size();
}

class LogViewerView : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string Reason = MissingDisplayReason();
    if (!Reason.empty()) GTEST_SKIP() << Reason;
  }

  // Opens the window on this thread and drives it from another; fails the
  // test when the window never showed or its opening raised. The pointer
  // waits in the screen's corner, away from the window: the mouse's own
  // messages (a window shown under the pointer gets one) would come between
  // those a test sends.
  void Drive(const std::function<void(const TParts&)>& Work) {
    Closed = false;
    ::SetCursorPos(0, 0);
    const auto Outcome = DriveWindow(
        Caption, [this] { Open(); }, [&](HWND Window) { Work(FindParts(Window)); });
    EXPECT_TRUE(Outcome.Found) << "the window did not show";
    EXPECT_FALSE(Outcome.Raised) << ToUtf8(Outcome.Message);
  }

  // Under Wine another thread may still find a window destroyed a moment ago
  // (IsWindow): the call's return is what tells that it closed.
  void Open() {
    struct TMarkClosed {
      std::atomic<bool>& Flag;
      ~TMarkClosed() { Flag = true; }
    } Mark{Closed};
    os::ShowLogViewerWindow(Handlers);
  }

  // Runs Work with the controls on the window's thread, as a handler would,
  // through the folder button's click.
  void OnWindowThread(const TParts& Parts, std::function<void(os::ILogViewerControls&)> Work) {
    {
      std::lock_guard<std::mutex> Lock(Handlers.WorkGuard);
      Handlers.PendingWork = std::move(Work);
    }
    SendCommand(Parts.FolderButton, BN_CLICKED);
  }

  TScratchHandlers Handlers;
  std::atomic<bool> Closed{false};
};

TEST_F(LogViewerView, ShowsTheControlsAtTheirPlacesScaledToTheScreen) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const int Dpi = ScreenDpi();
    RECT Client{};
    ::GetClientRect(Parts.Window, &Client);
    EXPECT_EQ(Client.right, AtDpi(884, Dpi));
    EXPECT_EQ(Client.bottom, AtDpi(550, Dpi));

    const struct {
      const char* Name;
      HWND Control;
      int Left;
      int Width;
    } Places[] = {
        {"file list", Parts.FileList, 8, 257},
        {"folder button", Parts.FolderButton, 268, 23},
        {"encoding list", Parts.EncodingList, 305, 80},
    };
    for (const auto& Place : Places) {
      const RECT At = PlaceInParent(Place.Control);
      EXPECT_EQ(At.left, AtDpi(Place.Left, Dpi)) << Place.Name;
      EXPECT_EQ(At.right - At.left, AtDpi(Place.Width, Dpi)) << Place.Name;
      EXPECT_GT(At.top, 0) << Place.Name;
      EXPECT_LE(At.bottom, AtDpi(33, Dpi)) << Place.Name << " in the top panel";
    }
    const RECT Text = PlaceInParent(Parts.Text);
    EXPECT_EQ(Text.top, AtDpi(33, Dpi));
    EXPECT_EQ(Text.left, 0);
    EXPECT_EQ(Text.right, Client.right) << "the text box fills the rest";
    EXPECT_EQ(Text.bottom, Client.bottom) << "the text box fills the rest";

    const auto Style = [](HWND Control) { return static_cast<DWORD>(::GetWindowLongPtrW(Control, GWL_STYLE)); };
    EXPECT_EQ(Style(Parts.FileList) & (CBS_DROPDOWNLIST | CBS_SORT), DWORD{CBS_DROPDOWNLIST | CBS_SORT});
    EXPECT_EQ(Style(Parts.EncodingList) & (CBS_DROPDOWNLIST | CBS_SORT), DWORD{CBS_DROPDOWNLIST});
    const DWORD TextStyle = WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL;
    EXPECT_EQ(Style(Parts.Text) & TextStyle, TextStyle) << "the edit box's border and scroll bars";

    EXPECT_EQ(ComboItems(Parts.EncodingList), (std::vector<std::wstring>{L"UTF-8", L"ANSI", L"OEM"}));
    EXPECT_EQ(ComboSelection(Parts.EncodingList), L"UTF-8");
    EXPECT_EQ(ComboItems(Parts.FileList),
              (std::vector<std::wstring>{L"a_2026.03.01.log", L"a_2026.03.02.log", L"a_2026.03.03.log"}));
    EXPECT_EQ(ComboSelection(Parts.FileList), L"a_2026.03.03.log");
    EXPECT_EQ(TextOf(Parts.Text), L"first line\r\nsecond line\r\n");
    EXPECT_FALSE(::IsWindowVisible(Parts.Notice)) << "no notice while there is nothing to say";

    LOGFONTW Font{};
    const auto FontHandle = reinterpret_cast<HFONT>(::SendMessageW(Parts.Text, WM_GETFONT, 0, 0));
    ASSERT_NE(FontHandle, nullptr);
    ::GetObjectW(FontHandle, sizeof(Font), &Font);
    EXPECT_STREQ(Font.lfFaceName, L"Tahoma");
    EXPECT_EQ(Font.lfHeight, -AtDpi(13, Dpi)) << "a character height of 13 px at 120 dpi";

    EXPECT_NE(::SendMessageW(Parts.Window, WM_GETICON, ICON_BIG, 0), 0) << "the project's icon";
    EXPECT_NE(::SendMessageW(Parts.Window, WM_GETICON, ICON_SMALL, 0), 0) << "the project's icon";
    EXPECT_NE(::SendMessageW(Parts.FolderButton, BM_GETIMAGE, IMAGE_ICON, 0), 0) << "the folder picture";

    RECT Frame{};
    ::GetWindowRect(Parts.Window, &Frame);
    RECT Work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
    EXPECT_NEAR((Frame.left + Frame.right) / 2, (Work.left + Work.right) / 2, 1) << "centred";
    EXPECT_NEAR((Frame.top + Frame.bottom) / 2, (Work.top + Work.bottom) / 2, 1) << "centred";

    std::cout << "screenshot: " << SaveScreenshot(Parts.Window, "log-viewer-view").string() << "\n";
  });
}

TEST_F(LogViewerView, TheUsersActionsRaiseTheirHandlers) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    PickComboEntry(Parts.FileList, 0);
    PickComboEntry(Parts.EncodingList, 1);
    EXPECT_EQ(Handlers.Changes, 2) << "both lists' picks";
    ::SendMessageW(Parts.FileList, CB_SHOWDROPDOWN, TRUE, 0);
    ::SendMessageW(Parts.FileList, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Handlers.DropDowns, 1) << "opening the day-file list";
    ::SendMessageW(Parts.EncodingList, CB_SHOWDROPDOWN, TRUE, 0);
    ::SendMessageW(Parts.EncodingList, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Handlers.DropDowns, 1) << "the encoding list has no such handler";
    ::SendMessageW(Parts.FolderButton, BM_CLICK, 0, 0);
    EXPECT_EQ(Handlers.FolderClicks, 1);
    EXPECT_TRUE(WaitUntil([&] { return Handlers.Ticks >= 2; }, std::chrono::milliseconds(3500)))
        << "the timer ticks every second; ticks: " << Handlers.Ticks;
    EXPECT_EQ(Handlers.Shows, 1) << "FormShow once, whatever came after";
  });
}

// The text keeps the line ends the logic gave, and positions count its units.
TEST_F(LogViewerView, ReplacesTheTextWholeAndKeepsTheCaretWhereTheLogicPutsIt) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    std::u16string Large;
    while (Large.size() < 1'000'000) Large += u"2026.03.03 10:20:30.456 line of a day file\r\n";
    Large += u"end";
    std::size_t CaretRead = 0;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(Large); });
    EXPECT_EQ(static_cast<std::size_t>(::GetWindowTextLengthW(Parts.Text)), Large.size())
        << "a large day file is not cut";
    EXPECT_EQ(EditSelection(Parts.Text), (std::pair<DWORD, DWORD>{0, 0}));

    const struct {
      std::size_t Restored;
      std::size_t Read;
    } Cases[] = {
        {0, 0},  {1, 1},  // before the first lone LF
        {2, 2},           // after it
        {4, 4},           // between a CR and its LF
        {5, 5},           // after them
        {7, 7},           // after the second lone LF
        {8, 8},           // the end
        {50, 8},          // past the end: clamped
    };
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(u"a\nb\r\nc\nd"); });
    EXPECT_EQ(TextOf(Parts.Text), L"a\nb\r\nc\nd") << "the line ends as they came";
    EXPECT_EQ(LineCount(Parts.Text), 4);
    for (const auto& Case : Cases) {
      bool Focused = false;
      OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
        Controls.RestoreCaret(Case.Restored);
        CaretRead = Controls.CaretPosition();
        Focused = ::GetFocus() == Parts.Text;
      });
      const auto Read = static_cast<DWORD>(Case.Read);
      EXPECT_EQ(EditSelection(Parts.Text), (std::pair<DWORD, DWORD>{Read, Read})) << Case.Restored;
      EXPECT_EQ(CaretRead, Case.Read) << Case.Restored;
      EXPECT_TRUE(Focused) << "the text has the focus";
    }
  });
}

TEST_F(LogViewerView, SelectsDayFilesByName) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const struct {
      std::u16string Selected;
      std::u16string Read;
    } Cases[] = {
        {u"b.log", u"b.log"},
        {u"", u""},
        {u"a.log", u"a.log"},
        {u"missing.log", u""},
    };
    for (const auto& Case : Cases) {
      std::u16string Read = u"(not read)";
      OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
        Controls.SetFileNames({u"a.log", u"b.log"});
        Controls.SelectFileName(Case.Selected);
        Read = Controls.SelectedFileName();
      });
      EXPECT_EQ(Read, Case.Read) << ToUtf8(Case.Selected);
      EXPECT_EQ(FromWide(ComboSelection(Parts.FileList)), Case.Read) << ToUtf8(Case.Selected);
    }
    int Encoding = -2;
    PickComboEntry(Parts.EncodingList, 2);
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Encoding = Controls.EncodingIndex(); });
    EXPECT_EQ(Encoding, 2);
  });
}

// Escape in any control closes the window, but an open drop-down list takes
// it first; the host's window is disabled while the viewer is open, then
// enabled and active again.
TEST_F(LogViewerView, IsModalOverTheHostsWindowAndEscapeClosesIt) {
  HWND Host = ::CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(Host, nullptr);
  ::SetActiveWindow(Host);
  ASSERT_EQ(::GetActiveWindow(), Host);
  bool ClosedByEscape = false;

  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    EXPECT_EQ(::GetWindow(Parts.Window, GW_OWNER), Host);
    EXPECT_FALSE(::IsWindowEnabled(Host)) << "the host's window waits";
    ::SendMessageW(Parts.FileList, CB_SHOWDROPDOWN, TRUE, 0);
    ::PostMessageW(Parts.FileList, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::SendMessageW(Parts.FileList, CB_GETDROPPEDSTATE, 0, 0) == 0; },
                          std::chrono::seconds(2)))
        << "Escape closes the open list";
    EXPECT_TRUE(::IsWindow(Parts.Window)) << "and not the window";
    ::PostMessageW(Parts.Text, WM_KEYDOWN, VK_ESCAPE, 0);
    ClosedByEscape = WaitUntil([&] { return Closed.load(); }, std::chrono::seconds(2));
  });
  EXPECT_TRUE(ClosedByEscape) << "Escape in the text closes the window";
  EXPECT_TRUE(::IsWindowEnabled(Host));
  EXPECT_EQ(::GetActiveWindow(), Host);
  ::DestroyWindow(Host);
}

// The host quitting while the viewer is open: the viewer closes and the quit
// reaches the host's own loop.
TEST_F(LogViewerView, LeavesAQuitToTheHostsLoop) {
  const DWORD HostThread = ::GetCurrentThreadId();
  Drive([&](const TParts&) { ::PostThreadMessageW(HostThread, WM_QUIT, 7, 0); });
  MSG Message{};
  ASSERT_TRUE(::PeekMessageW(&Message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(Message.wParam, WPARAM{7});
}

// The logic promises not to raise; should it still, the window closes and
// the failure reaches the caller instead of the system's message code.
TEST_F(LogViewerView, AFailureInAHandlerClosesTheWindowAndIsRaised) {
  const auto Outcome = DriveWindow(
      Caption, [this] { Open(); },
      [&](HWND Window) {
        const TParts Parts = FindParts(Window);
        OnWindowThread(Parts, [](os::ILogViewerControls&) { throw Exception(std::u16string(u"сбой обработчика")); });
        EXPECT_TRUE(WaitUntil([&] { return Closed.load(); }, std::chrono::seconds(2)));
      });
  EXPECT_TRUE(Outcome.Raised);
  EXPECT_EQ(Outcome.Message, u"сбой обработчика");
}

// The logic reads a large day file in FormShow: the window is drawn before,
// and stays on the screen while the reading keeps the window's thread (which
// then answers no message: the screen is looked at from that thread).
TEST_F(LogViewerView, FormShowComesOnceTheWindowIsDrawnAndTheWindowStaysOnTheScreenDuringIt) {
  std::size_t ListColours = 0;
  std::atomic<bool> Looked{false};
  Handlers.ShowWork = [&](os::ILogViewerControls&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const HWND List = ::FindWindowExW(::FindWindowW(nullptr, Caption.c_str()), nullptr, L"ComboBox", nullptr);
    RECT At{};
    ::GetWindowRect(List, &At);
    ListColours = ColourCount(ScreenImage(At));
    Looked = true;
  };
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Looked.load(); }, std::chrono::seconds(10))) << "FormShow comes";
    EXPECT_TRUE(Handlers.ShownDrawn) << "the window and its controls were drawn before";
    EXPECT_GT(ListColours, 2U) << "the day-file list is on the screen while FormShow works";
    EXPECT_TRUE(WaitUntil([&] { return Handlers.Ticks >= 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(Handlers.Shows, 1);
  });
}

// As a person reads a day file while the driver writes to it: the view stays
// where the user left it, and follows the new lines once the user went to
// the end.
TEST_F(LogViewerView, KeepsTheUsersViewWhileLinesComeAndFollowsThemFromTheEnd) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Box = Parts.Text;
    constexpr std::size_t DayLines = 110'000;  // about ten million units
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(LogLines(0, DayLines)); });
    ASSERT_EQ(LineCount(Box), static_cast<int>(DayLines) + 1);

    // The user scrolls to the middle and a little to the right, selects a
    // word in view and goes to the day-file list.
    ::SendMessageW(Box, EM_LINESCROLL, 0, static_cast<LPARAM>(DayLines / 2));
    for (int Page = 0; Page < 3; ++Page) ::SendMessageW(Box, WM_VSCROLL, SB_PAGEDOWN, 0);
    for (int Column = 0; Column < 8; ++Column) ::SendMessageW(Box, WM_HSCROLL, SB_LINERIGHT, 0);
    const int First = FirstVisibleLine(Box);
    const int Left = LeftOfFirstLine(Box);
    ASSERT_LT(Left, 0) << "scrolled to the right";
    const std::size_t Word = LineStart(Box, First + 2) + 54;
    ::SendMessageW(Box, EM_SETSEL, Word, static_cast<LPARAM>(Word + 8));
    const auto Selection = EditSelection(Box);
    const std::wstring Selected = SelectedText(Box);
    OnWindowThread(Parts, [&](os::ILogViewerControls&) { ::SetFocus(Parts.FileList); });

    // The driver's lines: a CR LF cut between two reads, and lone LFs.
    HWND Focus = nullptr;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      Controls.AppendText(LogLine(DayLines, u"\r"));
      Controls.AppendText(u"\n" + LogLine(DayLines + 1, u"\n") + LogLine(DayLines + 2, u"\n"));
      Focus = ::GetFocus();
    });
    EXPECT_EQ(FirstVisibleLine(Box), First) << "the lines in view stay";
    EXPECT_EQ(LeftOfFirstLine(Box), Left) << "the view stays scrolled to the right";
    EXPECT_EQ(EditSelection(Box), Selection);
    EXPECT_EQ(Focus, Parts.FileList) << "the focus stays in the day-file list";
    const int Lines = LineCount(Box);
    ASSERT_EQ(Lines, static_cast<int>(DayLines) + 4) << "one line each, the cut CR LF too";
    EXPECT_EQ(LineText(Box, Lines - 4), ToWide(LogLine(DayLines, u"")));
    EXPECT_EQ(LineText(Box, Lines - 2), ToWide(LogLine(DayLines + 2, u"")));

    // Back in the text, the user selects backwards (Shift with the left
    // arrow): the caret stays at the selection's start.
    std::size_t Caret = 0;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      ::SetFocus(Box);
      ::SendMessageW(Box, EM_SETSEL, Word + 8, static_cast<LPARAM>(Word));
      Controls.AppendText(LogLine(DayLines + 3));
      Caret = Controls.CaretPosition();
    });
    EXPECT_EQ(EditSelection(Box), Selection);
    EXPECT_EQ(Caret, Word) << "the caret at the start of a selection made backwards";

    // At the end the view follows the lines that come.
    ::SendMessageW(Box, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_TRUE(ShowsTheEnd(Box)) << "the user scrolled to the end";
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.AppendText(LogLines(DayLines + 4, 3)); });
    EXPECT_TRUE(ShowsTheEnd(Box)) << "the view follows the new lines";
    EXPECT_EQ(LineText(Box, LineCount(Box) - 2), ToWide(LogLine(DayLines + 6, u"")));
    EXPECT_EQ(EditSelection(Box), Selection) << "the selection stays where the user made it";

    // The text grew too long: its oldest lines go under a new first line.
    for (int Page = 0; Page < 2; ++Page) ::SendMessageW(Box, WM_VSCROLL, SB_PAGEUP, 0);
    const std::wstring InView = LineText(Box, FirstVisibleLine(Box));
    const int LinesBefore = LineCount(Box);
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      Controls.ReplaceTextStart(LogLines(0, 20'000).size(), u"[Начало файла не показано: 1,9 МБ]\n");
    });
    EXPECT_EQ(LineText(Box, 0), L"[Начало файла не показано: 1,9 МБ]");
    EXPECT_EQ(LineCount(Box), LinesBefore - 20'000 + 1);
    EXPECT_EQ(LineText(Box, FirstVisibleLine(Box)), InView) << "the same lines in view";
    EXPECT_EQ(SelectedText(Box), Selected) << "the selection on its characters";

    // The file is gone: a notice over the text, which stays.
    const std::u16string Notice =
        u"Файла a_2026.03.03.log больше нет: он удалён или переименован. Текст ниже прочитан раньше; он обновится, "
        u"когда файл появится снова.";
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ShowNotice(Notice); });
    const int Dpi = ScreenDpi();
    RECT Client{};
    ::GetClientRect(Parts.Window, &Client);
    const RECT NoticeAt = PlaceInParent(Parts.Notice);
    const RECT TextAt = PlaceInParent(Box);
    EXPECT_TRUE(::IsWindowVisible(Parts.Notice));
    EXPECT_EQ(TextOf(Parts.Notice), ToWide(Notice));
    EXPECT_EQ(NoticeAt.top, AtDpi(33, Dpi)) << "under the panel";
    EXPECT_GE(NoticeAt.bottom - NoticeAt.top, AtDpi(13, Dpi)) << "a line of text at least";
    EXPECT_EQ(NoticeAt.right - NoticeAt.left, Client.right) << "across the window";
    EXPECT_EQ(TextAt.top, NoticeAt.bottom) << "the text under the notice";
    EXPECT_EQ(TextAt.bottom, Client.bottom);
    EXPECT_EQ(LineText(Box, FirstVisibleLine(Box)), InView) << "the text stays";
    std::cout << "screenshot: " << SaveScreenshot(Parts.Window, "log-viewer-notice").string() << "\n";

    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ShowNotice(u""); });
    EXPECT_FALSE(::IsWindowVisible(Parts.Notice));
    EXPECT_EQ(PlaceInParent(Box).top, AtDpi(33, Dpi)) << "the text box has the notice's place back";
  });
}

// The logic drops the oldest lines of a long text under a new first line;
// this day file was written with lone LFs.
TEST_F(LogViewerView, ANewStartKeepsTheLinesInViewAndTheSelectedCharacters) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Box = Parts.Text;
    const std::u16string Text = LogLines(0, 400, u"\n");
    const struct {
      const char* Name;
      std::size_t DroppedLines;
      std::u16string NewStart;
      int SelectedLine;
      bool SelectionDropped;
    } Cases[] = {
        {"many lines under one", 100, u"[Начало файла не показано: 9 КБ]\n", 150, false},
        {"one line under three", 1, u"[первая]\n[вторая]\n[третья]\n", 150, false},
        {"lines before the first", 0, u"[новая первая строка]\n", 150, false},
        {"a selection in the lines dropped", 100, u"[Начало файла не показано: 9 КБ]\n", 20, true},
    };
    for (const auto& Case : Cases) {
      OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(Text); });
      // The user selects a word, then scrolls to line 140.
      const std::size_t Word = LineStart(Box, Case.SelectedLine) + 54;
      ::SendMessageW(Box, EM_SETSEL, Word, static_cast<LPARAM>(Word + 8));
      const std::wstring Selected = SelectedText(Box);
      ::SendMessageW(Box, EM_LINESCROLL, 0, 140 - FirstVisibleLine(Box));
      const std::wstring InView = LineText(Box, FirstVisibleLine(Box));
      const std::size_t Dropped = LogLines(0, Case.DroppedLines, u"\n").size();
      OnWindowThread(Parts,
                     [&](os::ILogViewerControls& Controls) { Controls.ReplaceTextStart(Dropped, Case.NewStart); });
      EXPECT_EQ(TextOf(Box), ToWide(Case.NewStart + Text.substr(Dropped))) << Case.Name;
      EXPECT_EQ(LineText(Box, FirstVisibleLine(Box)), InView) << Case.Name << ": the same lines in view";
      if (Case.SelectionDropped)
        EXPECT_EQ(EditSelection(Box), (std::pair<DWORD, DWORD>{0, 0})) << Case.Name << ": at the start";
      else
        EXPECT_EQ(SelectedText(Box), Selected) << Case.Name << ": the selection on its characters";
    }
  });
}

// Years of day files: the list fills, leaves nothing selected, and drops down
// within the screen.
TEST_F(LogViewerView, ListsThousandsOfDayFilesAndDropsTheListDownWithinTheScreen) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    std::vector<std::u16string> Names;
    for (std::size_t Day = 0; Day < 5000; ++Day) Names.push_back(u"a_" + Padded(20'000'000 + Day, 8) + u".log");
    std::u16string Selected = u"(not read)";
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      Controls.SetFileNames(Names);
      Selected = Controls.SelectedFileName();
    });
    EXPECT_EQ(::SendMessageW(Parts.FileList, CB_GETCOUNT, 0, 0), 5000);
    EXPECT_EQ(Selected, u"");
    EXPECT_EQ(ComboSelection(Parts.FileList), L"");

    DWORD_PTR Answer = 0;
    ASSERT_NE(::SendMessageTimeoutW(Parts.FileList, CB_SHOWDROPDOWN, TRUE, 0, SMTO_NORMAL, 30'000, &Answer), 0)
        << "the list drops down";
    COMBOBOXINFO Info{};
    Info.cbSize = sizeof(Info);
    ASSERT_TRUE(::GetComboBoxInfo(Parts.FileList, &Info));
    RECT Dropped{};
    ::GetWindowRect(Info.hwndList, &Dropped);
    RECT Work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
    const auto ItemHeight = static_cast<int>(::SendMessageW(Parts.FileList, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_TRUE(::IsWindowVisible(Info.hwndList));
    EXPECT_GE(Dropped.bottom - Dropped.top, 8 * ItemHeight) << "many entries at once";
    EXPECT_GE(Dropped.top, Work.top) << "within the screen";
    EXPECT_LE(Dropped.bottom, Work.bottom) << "within the screen";
    ::SendMessageW(Parts.FileList, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Handlers.DropDowns, 1);
  });
}

// A small text of both line ends, selected as a user does, and copied with
// every line end as CR LF.
TEST_F(LogViewerView, SelectsWithTheMouseAndTheKeysAndCopiesLinesWithCrLf) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Text = Parts.Text;
    // "first line" LF (0-10) | "second line" CR LF (11-23) | "third" LF (24-29)
    OnWindowThread(
        Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(u"first line\nsecond line\r\nthird\n"); });
    const struct {
      const char* Name;
      std::function<void()> Act;
      std::pair<DWORD, DWORD> Selected;
      std::wstring Copied;
    } Cases[] = {
        {"a click and a Shift+click, Ctrl+C",
         [&] {
           Click(Text, At(Text, 2));
           Click(Text, At(Text, 13), MK_SHIFT);
           PressKeys({VK_CONTROL, 'C'});
         },
         {2, 13},
         L"rst line\r\nse"},
        {"a drag, Ctrl+Insert",
         [&] {
           Drag(Text, At(Text, 6), At(Text, 14));
           PressKeys({VK_CONTROL, VK_INSERT});
         },
         {6, 14},
         L"line\r\nsec"},
        {"a double click on a word",
         [&] {
           DoubleClick(Text, At(Text, 13));
           PressKeys({VK_CONTROL, 'C'});
         },
         {11, 17},
         L"second"},
        {"Ctrl+Home, then Shift with Down and End",
         [&] {
           PressKeys({VK_CONTROL, VK_HOME});
           PressKeys({VK_SHIFT, VK_DOWN});
           PressKeys({VK_SHIFT, VK_END});
           PressKeys({VK_CONTROL, 'C'});
         },
         {0, 22},
         L"first line\r\nsecond line"},
        {"Ctrl+A",
         [&] {
           PressKeys({VK_CONTROL, 'A'});
           PressKeys({VK_CONTROL, 'C'});
         },
         {0, 30},
         L"first line\r\nsecond line\r\nthird\r\n"},
    };
    for (const auto& Case : Cases) {
      Case.Act();
      WaitUntil([&] { return EditSelection(Text) == Case.Selected && ClipboardText() == Case.Copied; },
                std::chrono::seconds(3));
      EXPECT_EQ(EditSelection(Text), Case.Selected) << Case.Name;
      EXPECT_EQ(ClipboardText(), Case.Copied) << Case.Name;
    }

    // The arrows stay in the text; Tab and Shift+Tab move on as in the rest
    // of the window.
    PressKeys({VK_TAB});
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Parts.Window) == Parts.FileList; }, std::chrono::seconds(3)))
        << "Tab goes from the text to the day-file list";
    PressKeys({VK_SHIFT, VK_TAB});
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(Parts.Window) == Text; }, std::chrono::seconds(3)))
        << "Shift+Tab comes back";
  });
}

// Page Down, Page Up, Ctrl+End and Ctrl+Home move the caret and the view
// together; Shift with them selects what they pass.
TEST_F(LogViewerView, ThePageAndEndKeysMoveTheView) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Text = Parts.Text;
    constexpr int Lines = 400;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(LogLines(0, Lines)); });
    Click(Text, At(Text, 0));
    const int Page = static_cast<int>(ScrollBar(Text, SB_VERT).nPage);
    ASSERT_GT(Page, 10);
    const auto StartOf = [&](int Line) { return static_cast<DWORD>(LineStart(Text, Line)); };
    const auto Size = static_cast<DWORD>(::GetWindowTextLengthW(Text));
    const struct {
      const char* Name;
      std::initializer_list<WORD> Keys;
      int FirstLine;
      std::pair<DWORD, DWORD> Selected;
    } Cases[] = {
        {"Page Down", {VK_NEXT}, Page, {StartOf(Page), StartOf(Page)}},
        {"Page Down again", {VK_NEXT}, 2 * Page, {StartOf(2 * Page), StartOf(2 * Page)}},
        {"Page Up", {VK_PRIOR}, Page, {StartOf(Page), StartOf(Page)}},
        {"Ctrl+End", {VK_CONTROL, VK_END}, Lines + 1 - Page, {Size, Size}},
        {"Ctrl+Home", {VK_CONTROL, VK_HOME}, 0, {0, 0}},
        {"Shift+Page Down", {VK_SHIFT, VK_NEXT}, Page, {0, StartOf(Page)}},
    };
    for (const auto& Case : Cases) {
      PressKeys(Case.Keys);
      WaitUntil([&] { return EditSelection(Text) == Case.Selected; }, std::chrono::seconds(3));
      EXPECT_EQ(EditSelection(Text), Case.Selected) << Case.Name;
      EXPECT_EQ(FirstVisibleLine(Text), Case.FirstLine) << Case.Name;
      EXPECT_EQ(ScrollBar(Text, SB_VERT).nPos, Case.FirstLine) << Case.Name << ": the scroll bar shows it";
    }
    // A few lines selected in view, in the system's colours.
    Click(Text, At(Text, LineStart(Text, Page + 2) + 24));
    Click(Text, At(Text, LineStart(Text, Page + 6) + 52), MK_SHIFT);
    std::cout << "screenshot: " << SaveScreenshot(Parts.Window, "log-viewer-selection").string() << "\n";
  });
}

// Pressed on a line and held below the text, the button selects on while
// the text scrolls up under it.
TEST_F(LogViewerView, ADragPastTheBottomScrollsAndSelectsOn) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Text = Parts.Text;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(LogLines(0, 400)); });
    const std::size_t Anchor = LineStart(Text, 2) + 11;
    RECT Client{};
    ::GetClientRect(Text, &Client);
    const POINT Below{40, Client.bottom + 20};
    ::SendMessageW(Text, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(At(Text, Anchor)));
    ::SendMessageW(Text, WM_MOUSEMOVE, MK_LBUTTON, PointParam(Below));
    const bool Scrolled = WaitUntil([&] { return FirstVisibleLine(Text) >= 30; }, std::chrono::seconds(10));
    ::SendMessageW(Text, WM_LBUTTONUP, 0, PointParam(Below));
    EXPECT_TRUE(Scrolled) << "the first line in view: " << FirstVisibleLine(Text);
    const auto [Start, End] = EditSelection(Text);
    EXPECT_EQ(Start, Anchor) << "from where the button went down";
    const int Visible = static_cast<int>(ScrollBar(Text, SB_VERT).nPage);
    EXPECT_GE(LineOf(Text, End), FirstVisibleLine(Text) + Visible - 1) << "to the bottom of the text in view";
  });
}

// The vertical scroll bar counts lines in 32 bits: its thumb, dragged as the
// mouse does, reaches lines past 65,535 (a million pixels down), where a
// click still finds its line.
TEST_F(LogViewerView, TheScrollBarsThumbReachesLinesPastSixteenBits) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Text = Parts.Text;
    constexpr int Lines = 110'000;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) { Controls.ReplaceText(LogLines(0, Lines)); });
    SCROLLBARINFO Bar{};
    Bar.cbSize = sizeof(Bar);
    ASSERT_TRUE(::GetScrollBarInfo(Text, static_cast<LONG>(OBJID_VSCROLL), &Bar));
    const int Middle = (Bar.rcScrollBar.left + Bar.rcScrollBar.right) / 2;
    const POINT Thumb{Middle, Bar.rcScrollBar.top + (Bar.xyThumbTop + Bar.xyThumbBottom) / 2};
    POINT Target{Middle, Bar.rcScrollBar.top + (Bar.rcScrollBar.bottom - Bar.rcScrollBar.top) * 3 / 4};
    ::ScreenToClient(Text, &Target);
    ::PostMessageW(Text, WM_NCLBUTTONDOWN, HTVSCROLL, PointParam(Thumb));
    ::PostMessageW(Text, WM_MOUSEMOVE, MK_LBUTTON, PointParam(Target));
    const bool Tracked = WaitUntil([&] { return FirstVisibleLine(Text) > 65'535; }, std::chrono::seconds(5));
    const int WhileDragged = FirstVisibleLine(Text);
    ::PostMessageW(Text, WM_LBUTTONUP, 0, PointParam(Target));
    EXPECT_TRUE(Tracked) << "the text follows the thumb while it is dragged; first line: " << WhileDragged;
    EXPECT_LT(WhileDragged, Lines * 9 / 10) << "three quarters down";
    EXPECT_TRUE(WaitUntil([&] { return ScrollBar(Text, SB_VERT).nPos == WhileDragged; }, std::chrono::seconds(3)))
        << "the thumb stays where it was let go: " << ScrollBar(Text, SB_VERT).nPos;
    EXPECT_EQ(FirstVisibleLine(Text), WhileDragged);
    EXPECT_EQ(LineText(Text, WhileDragged), ToWide(LogLine(static_cast<std::size_t>(WhileDragged), u"")));
    Click(Text, {20, 3});
    EXPECT_EQ(LineOf(Text, EditSelection(Text).first), WhileDragged) << "a click finds the line it is on";
  });
}

// The context menu, opened with the right button, selects all and copies.
TEST_F(LogViewerView, TheContextMenuSelectsAllAndCopies) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    const HWND Text = Parts.Text;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      Controls.ReplaceText(u"first line\nsecond line\r\nthird\n");
      Controls.RestoreCaret(3);
    });
    const struct {
      const char* Name;
      int Item;
      std::wstring Label;
    } Items[] = {
        {"nothing selected: select all", 1, L"Выделить всё"},
        {"everything selected: copy", 0, L"Копировать"},
    };
    for (const auto& Item : Items) {
      POINT Over = At(Text, 13);
      ::ClientToScreen(Text, &Over);
      ClickOnScreen(Over, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
      const HWND Menu = OpenMenu();
      ASSERT_NE(Menu, nullptr) << Item.Name << ": the menu opens";
      const auto Entries = reinterpret_cast<HMENU>(::SendMessageW(Menu, MN_GETHMENU, 0, 0));
      ASSERT_EQ(::GetMenuItemCount(Entries), 2) << Item.Name;
      wchar_t Label[64] = {};
      ::GetMenuStringW(Entries, static_cast<UINT>(Item.Item), Label, 64, MF_BYPOSITION);
      EXPECT_EQ(Label, Item.Label) << Item.Name;
      const bool CopyEnabled = (::GetMenuState(Entries, 0, MF_BYPOSITION) & MF_GRAYED) == 0;
      EXPECT_EQ(CopyEnabled, EditSelection(Text).first != EditSelection(Text).second) << Item.Name;
      RECT Place{};
      ASSERT_TRUE(::GetMenuItemRect(nullptr, Entries, static_cast<UINT>(Item.Item), &Place)) << Item.Name;
      ClickOnScreen({(Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2}, MOUSEEVENTF_LEFTDOWN,
                    MOUSEEVENTF_LEFTUP);
      EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(Menu); }, std::chrono::seconds(3))) << Item.Name;
    }
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == L"first line\r\nsecond line\r\nthird\r\n"; },
                          std::chrono::seconds(3)))
        << ToUtf8(FromWide(ClipboardText()));
    EXPECT_EQ(EditSelection(Text), (std::pair<DWORD, DWORD>{0, 30}));
  });
}

// The logic reads a file between ShowBusy(true) and ShowBusy(false) without
// letting the window's messages through.
TEST_F(LogViewerView, ShowsTheWaitCursorOverTheWindowWhileBusy) {
  Drive([&](const TParts& Parts) {
    ASSERT_NE(Parts.Text, nullptr);
    RECT Box{};
    ::GetWindowRect(Parts.Text, &Box);
    ::SetCursorPos((Box.left + Box.right) / 2, (Box.top + Box.bottom) / 2);
    // 32513 and 32514 are IDC_IBEAM and IDC_WAIT.
    const HCURSOR Beam = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32513));
    const HCURSOR Wait = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));
    const auto PointerMoves = [&] {
      ::SendMessageW(Parts.Text, WM_SETCURSOR, reinterpret_cast<WPARAM>(Parts.Text),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    HCURSOR AtOnce = nullptr;
    HCURSOR WhileBusy = nullptr;
    HCURSOR After = nullptr;
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      PointerMoves();
      Controls.ShowBusy(true);
      AtOnce = ::GetCursor();
    });
    PointerMoves();
    OnWindowThread(Parts, [&](os::ILogViewerControls& Controls) {
      WhileBusy = ::GetCursor();
      Controls.ShowBusy(false);
      After = ::GetCursor();
    });
    EXPECT_EQ(AtOnce, Wait) << "on the screen before the work";
    EXPECT_EQ(WhileBusy, Wait) << "the text box asked for its cursor";
    EXPECT_EQ(After, Beam) << "the text box's own again";
  });
}

}  // namespace
