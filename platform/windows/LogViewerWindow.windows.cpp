// The log viewer's view in plain Win32: a panel of two drop-down lists and a
// folder button over a notice line, shown only when there is something to
// say, and a read-only text box; a one-second timer, and the handlers of the
// window's logic behind every event.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "platform/LogViewerWindow.h"
#include "platform/Os.h"
#include "platform/Text.h"
#include "platform/windows/LogTextView.windows.h"
#include "platform/windows/Window.windows.h"

namespace os {

namespace {

enum ControlId : int { FileListId = 101, FolderButtonId, EncodingListId, TextId, NoticeId };
constexpr UINT_PTR CheckFileTimerId = 1;
constexpr UINT CheckFileIntervalMs = 1000;
// Posted when the window is shown, so that it comes after the first drawing.
constexpr UINT FormShowMessage = WM_APP + 1;

// Designed at 120 dpi.
constexpr int ClientWidth = 884;
constexpr int ClientHeight = 550;
constexpr int PanelHeight = 33;
constexpr int DropDownListHeight = 300;
constexpr int FolderIconSize = 20;
constexpr int NoticeMarginX = 8;
constexpr int NoticeMarginY = 4;
constexpr UINT NoticeFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// What a list of these entries takes, so that it is taken at once.
LPARAM StorageBytes(const std::vector<std::wstring>& Items) {
  std::size_t Units = 0;
  for (const auto& Item : Items) Units += Item.size() + 1;
  return static_cast<LPARAM>(Units * sizeof(wchar_t));
}

// The cursor the window under the pointer asks for, as a move of the mouse
// would have it ask; nothing while the pointer is over another program's
// window, whose cursor is not ours to set.
void AskCursorUnderPointer(HWND Window) {
  POINT At{};
  if (!::GetCursorPos(&At)) return;
  HWND Under = ::WindowFromPoint(At);
  if (Under != Window && !::IsChild(Window, Under)) return;
  const LRESULT HitTest =
      ::SendMessageW(Under, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(At.x), static_cast<WORD>(At.y)));
  ::SendMessageW(Under, WM_SETCURSOR, reinterpret_cast<WPARAM>(Under), MAKELPARAM(LOWORD(HitTest), WM_MOUSEMOVE));
}

// 32514 is IDC_WAIT, named here in its wide form.
HCURSOR WaitCursor() { return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)); }

std::u16string WindowText(HWND Window) {
  const auto Length = ::GetWindowTextLengthW(Window);
  if (Length <= 0) return {};
  std::wstring Text(static_cast<std::size_t>(Length) + 1, L'\0');
  const int Copied = ::GetWindowTextW(Window, Text.data(), Length + 1);
  Text.resize(Copied > 0 ? static_cast<std::size_t>(Copied) : 0);
  return FromWide(Text);
}

class TLogViewerWindow final : public win::TWindow, public ILogViewerControls {
public:
  explicit TLogViewerWindow(ILogViewerHandlers& Handlers) : FHandlers(Handlers) {}

  void Show() {
    CreateFrame(L"OrvexLogViewerWindow", u"Просмотр лога", ClientWidth, ClientHeight);
    CreateControls();
    FHandlers.FormCreate(*this);
    if (::SetTimer(Handle(), CheckFileTimerId, CheckFileIntervalMs, nullptr) == 0)
      RaiseLastOsError(u"Cannot start the window's timer");
    RunModal();
  }

  // Thousands of day files: the list is drawn once and its storage taken at
  // once.
  void SetFileNames(const std::vector<std::u16string>& Names) override {
    std::vector<std::wstring> Items;
    Items.reserve(Names.size());
    for (const auto& Name : Names) Items.push_back(ToWide(Name));
    const win::TDrawingStopped Stopped(FFileList);
    ::SendMessageW(FFileList, CB_RESETCONTENT, 0, 0);
    ::SendMessageW(FFileList, CB_INITSTORAGE, static_cast<WPARAM>(Items.size()), StorageBytes(Items));
    for (const auto& Item : Items) ::SendMessageW(FFileList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
  }

  void SelectFileName(std::u16string_view Name) override {
    LRESULT Index = CB_ERR;
    if (!Name.empty()) {
      const std::wstring Item = ToWide(Name);
      Index = ::SendMessageW(FFileList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(Item.c_str()));
    }
    ::SendMessageW(FFileList, CB_SETCURSEL, static_cast<WPARAM>(Index), 0);
  }

  std::u16string SelectedFileName() const override {
    const LRESULT Index = ::SendMessageW(FFileList, CB_GETCURSEL, 0, 0);
    if (Index == CB_ERR) return {};
    const LRESULT Length = ::SendMessageW(FFileList, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0);
    if (Length == CB_ERR) return {};
    std::wstring Item(static_cast<std::size_t>(Length) + 1, L'\0');
    const LRESULT Copied =
        ::SendMessageW(FFileList, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(Item.data()));
    Item.resize(Copied > 0 ? static_cast<std::size_t>(Copied) : 0);
    return FromWide(Item);
  }

  int EncodingIndex() const override {
    const LRESULT Index = ::SendMessageW(FEncodingList, CB_GETCURSEL, 0, 0);
    return Index == CB_ERR ? -1 : static_cast<int>(Index);
  }

  void ReplaceText(std::u16string_view Text) override { FText.Replace(Text); }
  void AppendText(std::u16string_view Text) override { FText.Append(Text); }
  void ReplaceTextStart(std::size_t Units, std::u16string_view Text) override { FText.ReplaceStart(Units, Text); }
  std::size_t CaretPosition() const override { return FText.Caret(); }

  void RestoreCaret(std::size_t Position) override {
    FText.PutCaret(Position);
    ::SetFocus(FText.Handle());
  }

  void ShowNotice(std::u16string_view Notice) override {
    FNoticeText = ToWide(Notice);
    ::SetWindowTextW(FNotice, FNoticeText.c_str());
    ::ShowWindow(FNotice, FNoticeText.empty() ? SW_HIDE : SW_SHOW);
    FitControls();
    ::InvalidateRect(FNotice, nullptr, TRUE);
  }

  // The caller blocks the thread next, and no WM_SETCURSOR comes until it is
  // done: the cursor is asked for here.
  void ShowBusy(bool Busy) override {
    FBusy = Busy;
    AskCursorUnderPointer(Handle());
  }

  void ShowError(std::u16string_view Message) override {
    const std::wstring Text = ToWide(Message);
    const std::wstring Caption = ToWide(WindowText(Handle()));
    ::MessageBoxW(Handle(), Text.c_str(), Caption.c_str(), MB_OK | MB_ICONERROR);
  }

  void ExploreFolder(const std::u16string& Folder) override {
    const std::wstring Path = ToWide(Folder);
    ::ShellExecuteW(Handle(), L"explore", Path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

protected:
  LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam) override {
    switch (Message) {
      case WM_COMMAND: OnCommand(LOWORD(WParam), HIWORD(WParam)); return 0;
      case WM_TIMER:
        if (WParam == CheckFileTimerId) Raise(&ILogViewerHandlers::tmrCheckFileTimer);
        return 0;
      case WM_SHOWWINDOW:
        if (WParam != FALSE) AnnounceShow();
        break;
      case FormShowMessage: OnShown(); return 0;
      case WM_SETCURSOR:
        if (!FBusy) break;
        ::SetCursor(WaitCursor());
        return TRUE;
      case WM_DRAWITEM:
        if (WParam != NoticeId) break;
        DrawNotice(*reinterpret_cast<const DRAWITEMSTRUCT*>(LParam));
        return TRUE;
      case WM_SIZE: FitControls(LOWORD(LParam), HIWORD(LParam)); return 0;
      case WM_DESTROY: ::KillTimer(Handle(), CheckFileTimerId); return 0;
      default: break;
    }
    return TWindow::HandleMessage(Message, WParam, LParam);
  }

private:
  void CreateControls() {
    constexpr DWORD ListStyle = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    FFileList = AddControl(L"ComboBox", ListStyle | CBS_SORT, {8, 6, 257, DropDownListHeight}, FileListId);
    FFolderButton = AddControl(L"Button", WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, {268, 5, 23, 24}, FolderButtonId,
                               u"Открыть папку логов");
    FFolderIcon = win::LoadOwnIcon(L"FOLDERICON", Scale()(FolderIconSize));
    if (FFolderIcon)
      ::SendMessageW(FFolderButton, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FFolderIcon.Get()));
    else
      ShowFolderButtonAsText();
    FEncodingList = AddControl(L"ComboBox", ListStyle, {305, 6, 80, DropDownListHeight}, EncodingListId);
    for (const wchar_t* Encoding : {L"UTF-8", L"ANSI", L"OEM"})
      ::SendMessageW(FEncodingList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Encoding));
    ::SendMessageW(FEncodingList, CB_SETCURSEL, 0, 0);
    FNotice = AddControl(L"Static", SS_OWNERDRAW, {0, PanelHeight, ClientWidth, 0}, NoticeId);
    ::ShowWindow(FNotice, SW_HIDE);
    FText.Register();
    AddControl(win::TLogTextView::ClassName, WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
               {0, PanelHeight, ClientWidth, ClientHeight - PanelHeight}, TextId, {}, &FText);
    FitControls();
  }

  // Without its picture the button still says what it is.
  void ShowFolderButtonAsText() {
    ::SetWindowLongPtrW(FFolderButton, GWL_STYLE, ::GetWindowLongPtrW(FFolderButton, GWL_STYLE) & ~LONG_PTR{BS_ICON});
    ::SetWindowTextW(FFolderButton, L"...");
  }

  void FitControls() {
    RECT Client{};
    ::GetClientRect(Handle(), &Client);
    FitControls(Client.right, Client.bottom);
  }

  // The notice, when there is one, and the text box under the panel; the text
  // box takes what is left.
  void FitControls(int Width, int Height) {
    if (FText.Handle() == nullptr) return;
    int Top = Scale()(PanelHeight);
    if (!FNoticeText.empty()) {
      const int NoticeHeight = NoticeHeightAt(Width);
      ::MoveWindow(FNotice, 0, Top, Width, NoticeHeight, TRUE);
      Top += NoticeHeight;
    }
    ::MoveWindow(FText.Handle(), 0, Top, Width, std::max(Height - Top, 0), TRUE);
  }

  // The notice wraps at the window's width: a long one takes more lines.
  int NoticeHeightAt(int Width) const {
    RECT Text{0, 0, std::max(Width - 2 * Scale()(NoticeMarginX), 1), 0};
    HDC Dc = ::GetDC(FNotice);
    if (Dc != nullptr) {
      const win::TControlFont Font(Dc, FNotice);
      ::DrawTextW(Dc, FNoticeText.c_str(), -1, &Text, NoticeFormat | DT_CALCRECT);
      ::ReleaseDC(FNotice, Dc);
    }
    return Text.bottom + 2 * Scale()(NoticeMarginY);
  }

  // In the colours of a tooltip: set apart from the log's text, and as the
  // user's theme has them.
  void DrawNotice(const DRAWITEMSTRUCT& Item) const {
    ::FillRect(Item.hDC, &Item.rcItem, ::GetSysColorBrush(COLOR_INFOBK));
    ::SetTextColor(Item.hDC, ::GetSysColor(COLOR_INFOTEXT));
    ::SetBkMode(Item.hDC, TRANSPARENT);
    RECT Text = Item.rcItem;
    ::InflateRect(&Text, -Scale()(NoticeMarginX), -Scale()(NoticeMarginY));
    const win::TControlFont Font(Item.hDC, FNotice);
    ::DrawTextW(Item.hDC, FNoticeText.c_str(), -1, &Text, NoticeFormat);
  }

  void AnnounceShow() {
    if (FShowAnnounced) return;
    FShowAnnounced = true;
    ::PostMessageW(Handle(), FormShowMessage, 0, 0);
  }

  // Whatever is still to be drawn is drawn first: the handler may keep the
  // thread a while.
  void OnShown() {
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Raise(&ILogViewerHandlers::FormShow);
  }

  void OnCommand(int Id, int Code) {
    if (Code == CBN_SELCHANGE && (Id == FileListId || Id == EncodingListId))
      Raise(&ILogViewerHandlers::cbbLogFilesChange);
    else if (Code == CBN_DROPDOWN && Id == FileListId)
      Raise(&ILogViewerHandlers::cbbLogFilesDropDown);
    else if (Code == BN_CLICKED && Id == FolderButtonId)
      Raise(&ILogViewerHandlers::btnOpenDirClick);
  }

  void Raise(void (ILogViewerHandlers::*Handler)(ILogViewerControls&)) {
    FEvents.Run([&] { (FHandlers.*Handler)(*this); });
  }

  ILogViewerHandlers& FHandlers;
  HWND FFileList = nullptr;
  HWND FFolderButton = nullptr;
  HWND FEncodingList = nullptr;
  HWND FNotice = nullptr;
  win::TLogTextView FText;
  win::TIcon FFolderIcon;
  std::wstring FNoticeText;
  bool FBusy = false;
  bool FShowAnnounced = false;
  TOneEventAtATime FEvents;
};

}  // namespace

void ShowLogViewerWindow(ILogViewerHandlers& Handlers) {
  TLogViewerWindow Window(Handlers);
  Window.Show();
}

}  // namespace os
