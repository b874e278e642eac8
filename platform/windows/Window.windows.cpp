/*
 * Implements a modal top-level window in plain Win32. CreateFrame passes the object as the
 * creation parameter, and WindowProcedure binds it to the HWND on WM_NCCREATE through
 * GWLP_USERDATA. After that, every message goes to AnswerMessage and then to the virtual
 * HandleMessage. Once the window exists, its dpi sets the font, the icons and the frame size.
 * RunModal disables the owner and pumps the thread's messages until WM_NCDESTROY sets FClosed. It
 * then re-enables the owner and rethrows any exception that a handler stored in FFailure.
 */
#include "platform/windows/Window.windows.h"

#include <string>

#include "platform/Exception.h"
#include "platform/Os.h"
#include "platform/Text.h"
#include "platform/windows/Module.windows.h"

namespace os::win {

namespace {

// Windows 7 and some MinGW headers lack it: looked up in user32 at run time.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);

// Null when user32 is not loaded or does not export the function, and callers then fall back to
// the screen dpi.
TGetDpiForWindow FindGetDpiForWindow() noexcept {
  HMODULE User32 = ::GetModuleHandleW(L"user32.dll");
  if (User32 == nullptr) return nullptr;
  return reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(::GetProcAddress(User32, "GetDpiForWindow")));
}

// Falls back to 120 when no screen DC is available, so the scale becomes 1:1.
int ScreenDpi() noexcept {
  HDC Screen = ::GetDC(nullptr);
  if (Screen == nullptr) return TDpiScale::DesignDpi;
  const int Dpi = ::GetDeviceCaps(Screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, Screen);
  return Dpi;
}

// Used both to create the window and to turn the client size into a frame size in SizeAndCentre,
// so the two must stay alike.
constexpr DWORD FrameStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FrameExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;

// The 16-character buffer truncates longer class names, which then fail the case-insensitive
// "ComboBox" match. True only for a combo box whose list is open.
bool IsOpenDropDown(HWND Control) {
  wchar_t ClassName[16] = {};
  if (::GetClassNameW(Control, ClassName, 16) == 0 || ::lstrcmpiW(ClassName, L"ComboBox") != 0) return false;
  return ::SendMessageW(Control, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

}  // namespace

// The lookup runs once, on the first call. A missing export, a null Window or a 0 answer, as for
// an invalid handle, all fall back to ScreenDpi.
TDpiScale TDpiScale::ForWindow(HWND Window) noexcept {
  static const TGetDpiForWindow GetDpiForWindow = FindGetDpiForWindow();
  if (GetDpiForWindow != nullptr && Window != nullptr) {
    const UINT Dpi = GetDpiForWindow(Window);
    if (Dpi > 0) return TDpiScale(static_cast<int>(Dpi));
  }
  return TDpiScale(ScreenDpi());
}

// Scale rounds through MulDiv: HeightAt120 13 at 144 dpi gives 1872/120 = 15.6, so the height is
// -16. The fallback message font is not scaled. An empty TFont makes AddControl skip WM_SETFONT.
TFont CreateScaledFont(const wchar_t* Face, int HeightAt120, const TDpiScale& Scale) {
  // A negative height asks for the character height, not the cell's.
  TFont Font(::CreateFontW(-Scale(HeightAt120), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           Face));
  if (Font) return Font;
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0))
    return TFont(::CreateFontIndirectW(&Metrics.lfMessageFont));
  return TFont();
}

// True only when this call registered the class. Already-registered returns false, and any other
// failure raises.
bool RegisterOwnClass(const WNDCLASSEXW& Class, std::u16string_view What) {
  if (::RegisterClassExW(&Class) != 0) return true;
  if (::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) RaiseLastOsError(What);
  return false;
}

// A failed load gives a null HICON, which wraps as an empty TIcon.
TIcon LoadOwnIcon(const wchar_t* Name, int Size) noexcept {
  return TIcon(static_cast<HICON>(::LoadImageW(OwnModule(), Name, IMAGE_ICON, Size, Size, LR_DEFAULTCOLOR)));
}

// The owner is re-enabled before destruction, as in Close. This runs in the base destructor, so
// messages sent by DestroyWindow reach TWindow::HandleMessage, not a derived override.
TWindow::~TWindow() {
  ReleaseOwner();
  if (FHandle != nullptr) ::DestroyWindow(FHandle);
  // Fails while another thread still shows a window of the class; it is then
  // left registered, which the next registration accepts.
  if (FClassName != nullptr) ::UnregisterClassW(FClassName, OwnModule());
}

// FClassName is set only when this call registered the class, so the destructor unregisters only
// its own registration. The pointer is kept, not the text.
void TWindow::RegisterWindowClass(const wchar_t* ClassName) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = &TWindow::WindowProcedure;
  Class.hInstance = OwnModule();
  Class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, in its wide form
  // By Win32 convention a system colour index plus one stands for that colour's brush.
  Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  Class.lpszClassName = ClassName;
  if (RegisterOwnClass(Class, u"Cannot register the window class")) FClassName = ClassName;
}

void TWindow::CreateFrame(const wchar_t* ClassName, std::u16string_view Caption, int ClientWidthAt120,
                          int ClientHeightAt120) {
  // The owner is read before creation, so it is the window that was active before this one.
  RegisterWindowClass(ClassName);
  FOwner = ::GetActiveWindow();
  const std::wstring Title = ToWide(Caption);
  // Sized once the window knows its monitor's dpi.
  ::CreateWindowExW(FrameExStyle, ClassName, Title.c_str(), FrameStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, FOwner,
                    nullptr, OwnModule(), this);
  // The return value of CreateWindowExW is not used: FHandle is set during WM_NCCREATE, and
  // WM_NCDESTROY clears it again if creation fails later.
  if (FHandle == nullptr) RaiseLastOsError(u"Cannot create the window");
  // The order matters: the scale needs the handle, the font needs the scale, and the size needs
  // both.
  FScale = TDpiScale::ForWindow(FHandle);
  FFont = CreateScaledFont(L"Tahoma", 13, FScale);
  SetIcons();
  SizeAndCentre(FScale(ClientWidthAt120), FScale(ClientHeightAt120));
}

// Needs CreateFrame first, for FHandle and FScale. Each side is scaled on its own: a height of 24
// at 96 dpi gives 19. The Id travels in the HMENU argument, as child ids do in Win32.
HWND TWindow::AddControl(const wchar_t* ClassName, DWORD Style, const TPlace& At120, int Id, std::u16string_view Text,
                         void* Param) {
  const std::wstring WideText = ToWide(Text);
  HWND Control = ::CreateWindowExW(0, ClassName, WideText.c_str(), WS_CHILD | WS_VISIBLE | Style, FScale(At120.Left),
                                   FScale(At120.Top), FScale(At120.Width), FScale(At120.Height), FHandle,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), OwnModule(), Param);
  if (Control == nullptr) RaiseLastOsError(u"Cannot create a control of the window");
  if (FFont) ::SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
  return Control;
}

// The icons are kept in members so they stay alive while the window shows them. An empty icon is
// sent as null.
void TWindow::SetIcons() {
  FBigIcon = LoadOwnIcon(ProjectIconName, ::GetSystemMetrics(SM_CXICON));
  FSmallIcon = LoadOwnIcon(ProjectIconName, ::GetSystemMetrics(SM_CXSMICON));
  ::SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FBigIcon.Get()));
  ::SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FSmallIcon.Get()));
}

// Centred on the work area of the monitor the owner is on (the nearest one
// to the window when there is no owner).
void TWindow::SizeAndCentre(int ClientWidth, int ClientHeight) {
  // Example: a 1920-wide work area and an 800-wide frame give Left = (1920 - 800) / 2 = 560. Top
  // is clamped to the area's top, so the title bar stays reachable on a tall window; Left is not
  // clamped.
  RECT Frame{0, 0, ClientWidth, ClientHeight};
  ::AdjustWindowRectEx(&Frame, FrameStyle, FALSE, FrameExStyle);
  const int Width = Frame.right - Frame.left;
  const int Height = Frame.bottom - Frame.top;
  MONITORINFO Monitor{};
  Monitor.cbSize = sizeof(Monitor);
  // Used when no monitor information is found.
  RECT Area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (::GetMonitorInfoW(::MonitorFromWindow(FOwner != nullptr ? FOwner : FHandle, MONITOR_DEFAULTTONEAREST), &Monitor))
    Area = Monitor.rcWork;
  const int Left = Area.left + (Area.right - Area.left - Width) / 2;
  const int Top = Area.top + (Area.bottom - Area.top - Height) / 2;
  ::SetWindowPos(FHandle, nullptr, Left, Top > Area.top ? Top : Area.top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The owner is disabled only if it was enabled, and FOwnerDisabled records this so that
// ReleaseOwner undoes only what was done here.
void TWindow::RunModal() {
  if (FOwner != nullptr && ::IsWindowEnabled(FOwner)) {
    ::EnableWindow(FOwner, FALSE);
    FOwnerDisabled = true;
  }
  ::ShowWindow(FHandle, SW_SHOWNORMAL);
  ::UpdateWindow(FHandle);
  MSG Message{};
  // A null window filter dispatches all of the thread's messages, the host's included. FClosed is
  // set on WM_NCDESTROY or by a failed handler.
  while (!FClosed) {
    const BOOL Got = ::GetMessageW(&Message, nullptr, 0, 0);
    if (Got == -1) break;
    // A WM_QUIT is reposted with its exit code, so the host's own loop also ends.
    if (Got == 0) {
      ::PostQuitMessage(static_cast<int>(Message.wParam));
      break;
    }
    // Escape is checked first so that no control can swallow it. DestroyWindow sets FClosed
    // synchronously, and the loop then ends.
    if (ClosesOnEscape(Message)) {
      Close();
      continue;
    }
    // IsDialogMessageW gives Tab navigation between controls.
    if (ControlTakesMessage(Message) || ::IsDialogMessageW(FHandle, &Message)) continue;
    ::TranslateMessage(&Message);
    ::DispatchMessageW(&Message);
  }
  // Closes the window after an error, a quit or a failure. If the window is already gone, this
  // only releases the owner.
  Close();
  if (FOwner != nullptr) ::SetActiveWindow(FOwner);
  if (FFailure) std::rethrow_exception(FFailure);
}

// The text box takes every key, Escape too: the window closes on it before the
// box sees it, unless a drop-down list is open, which Escape closes first.
bool TWindow::ClosesOnEscape(const MSG& Message) const {
  if (Message.message != WM_KEYDOWN || Message.wParam != VK_ESCAPE) return false;
  // IsChild covers all descendants; keys sent to other windows of the thread are ignored.
  if (Message.hwnd != FHandle && !::IsChild(FHandle, Message.hwnd)) return false;
  return !IsOpenDropDown(Message.hwnd);
}

// The owner is enabled before the window goes, so that Windows hands the
// activation back to it and not to another program.
void TWindow::Close() noexcept {
  ReleaseOwner();
  if (FHandle != nullptr) ::DestroyWindow(FHandle);
}

void TWindow::ReleaseOwner() noexcept {
  // Clearing the flag makes a second call, from Close and then the destructor, do nothing.
  if (FOwnerDisabled) ::EnableWindow(FOwner, TRUE);
  FOwnerDisabled = false;
}

LRESULT TWindow::HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  return ::DefWindowProcW(FHandle, Message, WParam, LParam);
}

LRESULT TWindow::AnswerMessage(UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    // Routed through Close so the owner is enabled before the window goes, instead of letting
    // DefWindowProc destroy it directly.
    case WM_CLOSE: Close(); return 0;
    // WM_NCDESTROY is the window's last message. Unbinding sends any later message to
    // DefWindowProc, the null FHandle makes Close and the destructor skip DestroyWindow, and
    // FClosed ends the modal loop.
    case WM_NCDESTROY: {
      HWND Window = FHandle;
      ::SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
      FHandle = nullptr;
      FClosed = true;
      return ::DefWindowProcW(Window, Message, WParam, LParam);
    }
    default: return HandleMessage(Message, WParam, LParam);
  }
}

LRESULT CALLBACK TWindow::WindowProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  // Messages that arrive before WM_NCCREATE find no object and get default handling.
  if (Message == WM_NCCREATE) {
    auto* Self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
    Self->FHandle = Window;
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto* Self = reinterpret_cast<TWindow*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (Self == nullptr) return ::DefWindowProcW(Window, Message, WParam, LParam);
  try {
    return Self->AnswerMessage(Message, WParam, LParam);
  } catch (...) {
    // Only the first failure is kept, and later ones are dropped.
    if (!Self->FFailure) Self->FFailure = std::current_exception();
    Self->FClosed = true;
    // Wakes the modal loop, which then closes the window and raises the failure.
    ::PostMessageW(Window, WM_NULL, 0, 0);
    // The message that threw still gets its default handling.
    return ::DefWindowProcW(Window, Message, WParam, LParam);
  }
}

}  // namespace os::win
