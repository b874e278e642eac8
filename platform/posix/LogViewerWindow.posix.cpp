// The log viewer's GTK 3 view: the controls of the Windows form, laid out the
// same way, and the window's events handed to the logic.
#include <malloc.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/LogViewerWindow.h"
#include "platform/Text.h"
#include "platform/posix/Gtk.posix.h"

namespace os {

namespace {

// GTK's types and values by the names GTK's own code gives them.
using namespace gtk;  // NOLINT(google-build-using-namespace)

// The form was drawn at 120 dpi: its default size is scaled from there to the
// screen's resolution (707 x 440 at 96 dpi). The top panel keeps the form's
// pixel positions as they are at 96 dpi, scaled only on a denser screen, so
// that a day file's name still fits its list.
constexpr double kPanelDpi = 96.0;
constexpr int kFormWidth = 884;
constexpr int kFormHeight = 550;
constexpr int kPanelHeight = 33;
constexpr int kControlTop = 4;
constexpr int kFileListLeft = 8;
constexpr int kFileListWidth = 257;
constexpr int kFolderButtonLeft = 268;
constexpr int kFolderButtonWidth = 23;
constexpr int kFolderButtonHeight = 24;
constexpr int kEncodingLeft = 305;
constexpr int kEncodingWidth = 80;
// Keeps the first column off the frame, as the Windows edit control's own margin does.
constexpr int kTextLeftMargin = 2;
constexpr guint kTimerIntervalMs = 1000;
// GtkComboBoxText's model: the shown text, then an id we do not use.
constexpr gint kTextColumn = 0;
constexpr std::array kEncodingNames{"UTF-8", "ANSI", "OEM"};

// GTK's text buffer takes no NUL character; a damaged file may hold some. The
// replacement keeps every position the same in both counts. Made in one pass:
// the text may be the 16 MB of a day file.
std::string ShowableUtf8(std::u16string_view Text) {
  std::string Utf8 = ToUtf8(Text);
  if (Utf8.find('\0') == std::string::npos) return Utf8;
  std::string Shown;
  Shown.reserve(Utf8.size());
  for (const char Byte : Utf8) Byte == '\0' ? Shown.append("\xEF\xBF\xBD") : Shown.append(1, Byte);
  return Shown;
}

// A whole day file passes through several large buffers on its way into the
// text buffer; freed, they stay in the process's heap unless handed back.
gboolean ReturnFreedHeap(gpointer) {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
  return kFalse;
}

// GTK counts characters, the logic UTF-16 units: a character beyond the basic
// plane (four bytes in UTF-8) is two units.
bool IsFourByteLead(char Byte) { return (static_cast<unsigned char>(Byte) & 0xF8) == 0xF0; }
bool IsCharacterStart(char Byte) { return (static_cast<unsigned char>(Byte) & 0xC0) != 0x80; }

std::size_t Utf16UnitsOf(std::string_view Utf8) {
  std::size_t Units = 0;
  for (const char Byte : Utf8) Units += IsCharacterStart(Byte) ? (IsFourByteLead(Byte) ? 2U : 1U) : 0U;
  return Units;
}

std::size_t CharacterCountOf(std::string_view Utf8) {
  return static_cast<std::size_t>(std::count_if(Utf8.begin(), Utf8.end(), IsCharacterStart));
}

// How many characters of the text the first Units units take (a unit inside a
// pair counts its character).
std::size_t CharactersOfUnits(std::string_view Utf8, std::size_t Units) {
  std::size_t Characters = 0;
  for (std::size_t At = 0; At < Utf8.size() && Units > 0; ++At) {
    if (!IsCharacterStart(Utf8[At])) continue;
    ++Characters;
    Units -= std::min<std::size_t>(Units, IsFourByteLead(Utf8[At]) ? 2 : 1);
  }
  return Characters;
}

class TLogViewerView final : public ILogViewerControls {
public:
  TLogViewerView(const TGtkApi& Gtk, ILogViewerHandlers& Handlers) : FGtk(Gtk), FHandlers(Handlers) {
    // The controls' first values are the form's, not the user's choice: they report nothing.
    FEvents.Run([this] { Build(); });
  }
  ~TLogViewerView() override { Close(); }
  TLogViewerView(const TLogViewerView&) = delete;
  TLogViewerView& operator=(const TLogViewerView&) = delete;

  // The timer starts with FormShow: a tick before it would read the file twice.
  void Run() {
    Raise(&ILogViewerHandlers::FormCreate);
    FFirstDraw = Connect(FGtk, FWindow, "draw", &OnFirstDraw, this);
    gtk::RunModal(FGtk, FWindow);
  }

  // The list's model is filled while detached: attached, every row would be
  // laid out and the popup rebuilt row by row.
  void SetFileNames(const std::vector<std::u16string>& Names) override {
    auto* Combo = ComboBox(FFileList);
    GtkTreeModel* Model = FGtk.gtk_combo_box_get_model(Combo);
    FGtk.g_object_ref(Model);
    FGtk.gtk_combo_box_set_model(Combo, nullptr);
    auto* Store = reinterpret_cast<GtkListStore*>(Model);
    FGtk.gtk_list_store_clear(Store);
    for (const std::u16string& Name : Names)
      FGtk.gtk_list_store_insert_with_values(Store, nullptr, -1, kTextColumn, ToUtf8(Name).c_str(), -1);
    FGtk.gtk_combo_box_set_model(Combo, Model);
    FGtk.g_object_unref(Model);
    FFileNames = Names;
    FGtk.gtk_combo_box_set_active(Combo, -1);
  }

  void SelectFileName(std::u16string_view Name) override {
    const auto Found = std::find(FFileNames.begin(), FFileNames.end(), Name);
    const bool Listed = !Name.empty() && Found != FFileNames.end();
    FGtk.gtk_combo_box_set_active(ComboBox(FFileList), Listed ? static_cast<gint>(Found - FFileNames.begin()) : -1);
  }

  std::u16string SelectedFileName() const override {
    const gint Index = FGtk.gtk_combo_box_get_active(ComboBox(FFileList));
    const bool Selected = Index >= 0 && static_cast<std::size_t>(Index) < FFileNames.size();
    return Selected ? FFileNames[static_cast<std::size_t>(Index)] : std::u16string();
  }

  int EncodingIndex() const override { return FGtk.gtk_combo_box_get_active(ComboBox(FEncoding)); }

  void ReplaceText(std::u16string_view Text) override {
    const std::string Utf8 = ShowableUtf8(Text);
    FGtk.gtk_text_buffer_set_text(FBuffer, Utf8.data(), static_cast<gint>(Utf8.size()));
    PlaceCaret(0);
    // Once the handler that read the file has returned and freed its buffers.
    FGtk.g_idle_add(&ReturnFreedHeap, nullptr);
  }

  // Text inserted below what is shown moves nothing on the screen; the caret
  // and the selection are put back where they were should they have stood at
  // the end, which the insertion moves.
  void AppendText(std::u16string_view Text) override {
    const bool Following = ShowsLastLine();
    const TSelection Selection = CurrentSelection();
    const std::string Utf8 = ShowableUtf8(Text);
    GtkTextIter End;
    FGtk.gtk_text_buffer_get_end_iter(FBuffer, &End);
    FGtk.gtk_text_buffer_insert(FBuffer, &End, Utf8.data(), static_cast<gint>(Utf8.size()));
    Select(Selection);
    // Once the bar has taken its height: a scroll now would use the old one.
    if (Following && FScrollToEnd == 0) FScrollToEnd = FGtk.g_idle_add(&OnRelaidOut, this);
  }

  // The first line in view is held by a mark across the change and put back
  // at the top; a view at the end stays at the end.
  void ReplaceTextStart(std::size_t Units, std::u16string_view Text) override {
    const bool Following = ShowsLastLine();
    GtkTextMark* Top = MarkFirstLineInView();
    TSelection Selection = CurrentSelection();
    GtkTextIter Start;
    GtkTextIter Cut;
    FGtk.gtk_text_buffer_get_start_iter(FBuffer, &Start);
    FGtk.gtk_text_buffer_get_iter_at_offset(FBuffer, &Cut, CharacterOffset(Units));
    const gint Dropped = FGtk.gtk_text_iter_get_offset(&Cut);
    FGtk.gtk_text_buffer_delete(FBuffer, &Start, &Cut);
    const std::string Utf8 = ShowableUtf8(Text);
    FGtk.gtk_text_buffer_get_start_iter(FBuffer, &Start);
    FGtk.gtk_text_buffer_insert(FBuffer, &Start, Utf8.data(), static_cast<gint>(Utf8.size()));
    const auto Added = static_cast<gint>(CharacterCountOf(Utf8));
    Selection.Shift(Dropped, Added);
    Select(Selection);
    if (Following)
      ScrollToEnd();
    else
      FGtk.gtk_text_view_scroll_to_mark(TextView(), Top, 0.0, kTrue, 0.0, 0.0);
  }

  std::size_t CaretPosition() const override {
    GtkTextIter Start;
    GtkTextIter Caret;
    FGtk.gtk_text_buffer_get_start_iter(FBuffer, &Start);
    FGtk.gtk_text_buffer_get_iter_at_mark(FBuffer, &Caret, FGtk.gtk_text_buffer_get_insert(FBuffer));
    return Utf16UnitsOf(Slice(Start, Caret));
  }

  void RestoreCaret(std::size_t Position) override {
    PlaceCaret(CharacterOffset(Position));
    FGtk.gtk_widget_grab_focus(FTextView);
  }

  // The bar takes its height from the text: a reader following the end keeps
  // the last line in view.
  void ShowNotice(std::u16string_view Notice) override {
    const bool Following = ShowsLastLine();
    FGtk.gtk_label_set_text(FNoticeText, ToUtf8(Notice).c_str());
    FGtk.gtk_widget_set_visible(FNotice, Notice.empty() ? kFalse : kTrue);
    // Once the bar has taken its height: a scroll now would use the old one.
    if (Following && FScrollToEnd == 0) FScrollToEnd = FGtk.g_idle_add(&OnRelaidOut, this);
  }

  // Over the text the text view's own cursor would win: both windows get it.
  // The display is flushed, as the caller blocks the loop that would.
  void ShowBusy(bool Busy) override {
    GdkDisplay* Display = FGtk.gdk_display_get_default();
    GdkWindow* Frame = FWindow != nullptr ? FGtk.gtk_widget_get_window(reinterpret_cast<GtkWidget*>(FWindow)) : nullptr;
    GdkWindow* Text = FGtk.gtk_text_view_get_window(TextView(), GTK_TEXT_WINDOW_TEXT);
    if (Display == nullptr || Frame == nullptr) return;
    GdkCursor* Wait = Busy ? FGtk.gdk_cursor_new_from_name(Display, "wait") : nullptr;
    GdkCursor* TextCursor = Busy ? nullptr : FGtk.gdk_cursor_new_from_name(Display, "text");
    FGtk.gdk_window_set_cursor(Frame, Wait);
    if (Text != nullptr) FGtk.gdk_window_set_cursor(Text, Busy ? Wait : TextCursor);
    for (GdkCursor* Cursor : {Wait, TextCursor})
      if (Cursor != nullptr) FGtk.g_object_unref(Cursor);
    FGtk.gdk_display_flush(Display);
  }

  void ShowError(std::u16string_view Message) override { gtk::ShowErrorDialog(FGtk, FWindow, Message); }

  void ExploreFolder(const std::u16string& Folder) override {
    try {
      gtk::OpenInDefaultApp(FGtk, gtk::FileUri(FGtk, Folder));
    } catch (const Exception&) {
      // A desktop without a file manager: the folder's path is in the driver's description.
    }
  }

private:
  GtkComboBox* ComboBox(GtkComboBoxText* Combo) const { return reinterpret_cast<GtkComboBox*>(Combo); }

  void Build() {
    FWindow = reinterpret_cast<GtkWindow*>(FGtk.gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk::SetWindowTitle(FGtk, FWindow, "Просмотр лога");
    gtk::SetFormDefaultSize(FGtk, FWindow, kFormWidth, kFormHeight);
    gtk::SetProjectIcon(FGtk, FWindow);
    GtkWidget* Layout = FGtk.gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    FGtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(Layout), BuildPanel(gtk::ScreenDpi(FGtk) / kPanelDpi), kFalse,
                            kFalse, 0);
    FGtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(Layout), BuildNotice(), kFalse, kFalse, 0);
    FGtk.gtk_box_pack_start(reinterpret_cast<GtkBox*>(Layout), BuildTextArea(), kTrue, kTrue, 0);
    FGtk.gtk_container_add(reinterpret_cast<GtkContainer*>(FWindow), Layout);
    Connect(FGtk, FWindow, "destroy", &OnDestroyed, this);
  }

  GtkWidget* BuildPanel(double Scale) {
    GtkWidget* Panel = FGtk.gtk_fixed_new();
    FGtk.gtk_widget_set_size_request(Panel, -1, Scaled(kPanelHeight, Scale));
    auto Put = [&](GtkWidget* Control, int Left, int Width, int Height) {
      FGtk.gtk_widget_set_size_request(Control, Scaled(Width, Scale), Height < 0 ? -1 : Scaled(Height, Scale));
      FGtk.gtk_fixed_put(reinterpret_cast<GtkFixed*>(Panel), Control, Scaled(Left, Scale), Scaled(kControlTop, Scale));
    };

    FFileList = NewList("file-list");
    // A long name is cut short with an ellipsis rather than widening the list
    // over the button beside it.
    GList* Cells = FGtk.gtk_cell_layout_get_cells(reinterpret_cast<GtkCellLayout*>(FFileList));
    for (GList* Cell = Cells; Cell != nullptr; Cell = Cell->next) {
      FGtk.g_object_set(Cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
    FGtk.g_list_free(Cells);
    Connect(FGtk, FFileList, "notify::popup-shown", &OnFileListPopup, this);
    Put(reinterpret_cast<GtkWidget*>(FFileList), kFileListLeft, kFileListWidth, -1);

    GtkWidget* FolderButton = FGtk.gtk_button_new_from_icon_name("folder-open", GTK_ICON_SIZE_MENU);
    FGtk.gtk_widget_set_name(FolderButton, "open-folder");
    FGtk.gtk_widget_set_tooltip_text(FolderButton, "Открыть папку логов");
    Connect(FGtk, FolderButton, "clicked", &OnOpenFolder, this);
    Put(FolderButton, kFolderButtonLeft, kFolderButtonWidth, kFolderButtonHeight);

    FEncoding = NewList("encoding-list");
    for (const char* Name : kEncodingNames) FGtk.gtk_combo_box_text_append_text(FEncoding, Name);
    FGtk.gtk_combo_box_set_active(ComboBox(FEncoding), 0);
    Put(reinterpret_cast<GtkWidget*>(FEncoding), kEncodingLeft, kEncodingWidth, -1);
    return Panel;
  }

  // A drop-down list without free text whose choice reports SelectionChanged.
  GtkComboBoxText* NewList(const char* Name) {
    GtkWidget* List = FGtk.gtk_combo_box_text_new();
    FGtk.gtk_widget_set_name(List, Name);
    Connect(FGtk, List, "changed", &OnSelectionChanged, this);
    return reinterpret_cast<GtkComboBoxText*>(List);
  }

  // Hidden until there is something to say; showing the window shows it not.
  GtkWidget* BuildNotice() {
    FNotice = FGtk.gtk_info_bar_new();
    FGtk.gtk_widget_set_name(FNotice, "log-notice");
    FGtk.gtk_info_bar_set_message_type(reinterpret_cast<GtkInfoBar*>(FNotice), GTK_MESSAGE_WARNING);
    GtkWidget* Text = FGtk.gtk_label_new("");
    FNoticeText = reinterpret_cast<GtkLabel*>(Text);
    FGtk.gtk_label_set_line_wrap(FNoticeText, kTrue);
    FGtk.gtk_label_set_xalign(FNoticeText, 0.0F);
    FGtk.gtk_container_add(
        reinterpret_cast<GtkContainer*>(FGtk.gtk_info_bar_get_content_area(reinterpret_cast<GtkInfoBar*>(FNotice))),
        Text);
    FGtk.gtk_widget_set_visible(Text, kTrue);
    FGtk.gtk_widget_set_no_show_all(FNotice, kTrue);
    return FNotice;
  }

  GtkWidget* BuildTextArea() {
    GtkWidget* Scroller = FGtk.gtk_scrolled_window_new(nullptr, nullptr);
    auto* Scrolled = reinterpret_cast<GtkScrolledWindow*>(Scroller);
    FGtk.gtk_scrolled_window_set_policy(Scrolled, GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
    FGtk.gtk_scrolled_window_set_overlay_scrolling(Scrolled, kFalse);
    FTextView = FGtk.gtk_text_view_new();
    FGtk.gtk_widget_set_name(FTextView, "log-text");
    auto* View = reinterpret_cast<GtkTextView*>(FTextView);
    FGtk.gtk_text_view_set_editable(View, kFalse);
    FGtk.gtk_text_view_set_monospace(View, kTrue);
    FGtk.gtk_text_view_set_left_margin(View, kTextLeftMargin);
    FBuffer = FGtk.gtk_text_view_get_buffer(View);
    FGtk.gtk_container_add(reinterpret_cast<GtkContainer*>(Scroller), FTextView);
    return Scroller;
  }

  GtkTextView* TextView() const { return reinterpret_cast<GtkTextView*>(FTextView); }

  void PlaceCaret(gint Characters) {
    GtkTextIter Caret;
    FGtk.gtk_text_buffer_get_iter_at_offset(FBuffer, &Caret, Characters);
    FGtk.gtk_text_buffer_place_cursor(FBuffer, &Caret);
    FGtk.gtk_text_view_scroll_to_mark(TextView(), FGtk.gtk_text_buffer_get_insert(FBuffer), 0.0, kFalse, 0.0, 0.0);
  }

  std::string Slice(const GtkTextIter& From, const GtkTextIter& To) const {
    gchar* Text = FGtk.gtk_text_buffer_get_text(FBuffer, &From, &To, kTrue);
    std::string Result(Text != nullptr ? Text : "");
    FGtk.g_free(Text);
    return Result;
  }

  // The character offset of a position in units: no more characters than
  // units lie before it, so only that much of the text is looked at.
  gint CharacterOffset(std::size_t Units) const {
    GtkTextIter Start;
    GtkTextIter Reach;
    FGtk.gtk_text_buffer_get_start_iter(FBuffer, &Start);
    const auto Most = static_cast<gint>(std::min<std::size_t>(Units, static_cast<std::size_t>(INT32_MAX)));
    FGtk.gtk_text_buffer_get_iter_at_offset(FBuffer, &Reach, Most);
    return static_cast<gint>(CharactersOfUnits(Slice(Start, Reach), Units));
  }

  // The caret and the other end of the selection, in characters.
  struct TSelection {
    gint Caret = 0;
    gint Bound = 0;
    // Text of Dropped characters at the start gave way to Added ones: what
    // stood in the dropped part goes to the start.
    void Shift(gint Dropped, gint Added) {
      for (gint* Offset : {&Caret, &Bound}) *Offset = *Offset >= Dropped ? *Offset - Dropped + Added : 0;
    }
  };

  TSelection CurrentSelection() const {
    GtkTextIter Caret;
    GtkTextIter Bound;
    FGtk.gtk_text_buffer_get_iter_at_mark(FBuffer, &Caret, FGtk.gtk_text_buffer_get_insert(FBuffer));
    FGtk.gtk_text_buffer_get_iter_at_mark(FBuffer, &Bound, FGtk.gtk_text_buffer_get_selection_bound(FBuffer));
    return {FGtk.gtk_text_iter_get_offset(&Caret), FGtk.gtk_text_iter_get_offset(&Bound)};
  }

  void Select(const TSelection& Selection) {
    GtkTextIter Caret;
    GtkTextIter Bound;
    FGtk.gtk_text_buffer_get_iter_at_offset(FBuffer, &Caret, Selection.Caret);
    FGtk.gtk_text_buffer_get_iter_at_offset(FBuffer, &Bound, Selection.Bound);
    FGtk.gtk_text_buffer_select_range(FBuffer, &Caret, &Bound);
  }

  // Whether the last line is in view, as a reader following the file has it.
  bool ShowsLastLine() const {
    GdkRectangle Visible{};
    FGtk.gtk_text_view_get_visible_rect(TextView(), &Visible);
    GtkTextIter End;
    FGtk.gtk_text_buffer_get_end_iter(FBuffer, &End);
    gint LastLineTop = 0;
    gint LastLineHeight = 0;
    FGtk.gtk_text_view_get_line_yrange(TextView(), &End, &LastLineTop, &LastLineHeight);
    return LastLineTop < Visible.y + Visible.height;
  }

  GtkTextMark* MarkFirstLineInView() {
    GdkRectangle Visible{};
    FGtk.gtk_text_view_get_visible_rect(TextView(), &Visible);
    GtkTextIter Top;
    gint LineTop = 0;
    FGtk.gtk_text_view_get_line_at_y(TextView(), &Top, Visible.y, &LineTop);
    if (FTopMark == nullptr) {
      FTopMark = FGtk.gtk_text_buffer_create_mark(FBuffer, nullptr, &Top, kTrue);
    } else {
      FGtk.gtk_text_buffer_move_mark(FBuffer, FTopMark, &Top);
    }
    return FTopMark;
  }

  void ScrollToEnd() {
    GtkTextIter End;
    FGtk.gtk_text_buffer_get_end_iter(FBuffer, &End);
    if (FEndMark == nullptr) {
      FEndMark = FGtk.gtk_text_buffer_create_mark(FBuffer, nullptr, &End, kFalse);
    } else {
      FGtk.gtk_text_buffer_move_mark(FBuffer, FEndMark, &End);
    }
    FGtk.gtk_text_view_scroll_to_mark(TextView(), FEndMark, 0.0, kTrue, 0.0, 1.0);
  }

  // Nothing may leave a GTK callback by exception.
  void Raise(void (ILogViewerHandlers::*Handler)(ILogViewerControls&)) {
    if (FWindow == nullptr) return;
    FEvents.Run([&] {
      try {
        (FHandlers.*Handler)(*this);
      } catch (...) {
        ShowErrorQuietly(CurrentExceptionMessage());
      }
    });
  }

  void ShowErrorQuietly(std::u16string_view Message) noexcept {
    try {
      ShowError(Message);
    } catch (...) {
      // Nowhere left to tell it: the window stays usable.
    }
  }

  void Close() noexcept {
    StopTimer();
    if (FWindow != nullptr) FGtk.gtk_widget_destroy(reinterpret_cast<GtkWidget*>(FWindow));
  }

  void StopTimer() noexcept {
    for (guint* Source : {&FTimer, &FShown, &FScrollToEnd}) {
      if (*Source != 0) FGtk.g_source_remove(*Source);
      *Source = 0;
    }
  }

  static void OnDestroyed(GtkWidget*, gpointer Self) {
    auto* View = static_cast<TLogViewerView*>(Self);
    View->StopTimer();
    View->FWindow = nullptr;
  }

  // The first frame is on the screen once its draw handlers ran: what
  // FormShow does comes after it, from the loop's next idle moment.
  static gboolean OnFirstDraw(GtkWidget*, void*, gpointer Self) {
    auto* View = static_cast<TLogViewerView*>(Self);
    View->FGtk.g_signal_handler_disconnect(View->FWindow, View->FFirstDraw);
    View->FShown = View->FGtk.g_idle_add(&OnShown, View);
    return kFalse;
  }

  static gboolean OnShown(gpointer Self) {
    auto* View = static_cast<TLogViewerView*>(Self);
    View->FShown = 0;
    View->Raise(&ILogViewerHandlers::FormShow);
    if (View->FWindow != nullptr) View->FTimer = View->FGtk.g_timeout_add(kTimerIntervalMs, &OnTimer, View);
    return kFalse;
  }

  static gboolean OnRelaidOut(gpointer Self) {
    auto* View = static_cast<TLogViewerView*>(Self);
    View->FScrollToEnd = 0;
    View->ScrollToEnd();
    return kFalse;
  }

  static gboolean OnTimer(gpointer Self) {
    static_cast<TLogViewerView*>(Self)->Raise(&ILogViewerHandlers::tmrCheckFileTimer);
    return kSourceContinue;
  }

  static void OnSelectionChanged(GtkComboBox*, gpointer Self) {
    static_cast<TLogViewerView*>(Self)->Raise(&ILogViewerHandlers::cbbLogFilesChange);
  }

  static void OnFileListPopup(GObject* List, GParamSpec*, gpointer Self) {
    auto* View = static_cast<TLogViewerView*>(Self);
    gboolean Shown = kFalse;
    View->FGtk.g_object_get(List, "popup-shown", &Shown, nullptr);
    if (Shown) View->Raise(&ILogViewerHandlers::cbbLogFilesDropDown);
  }

  static void OnOpenFolder(GtkButton*, gpointer Self) {
    static_cast<TLogViewerView*>(Self)->Raise(&ILogViewerHandlers::btnOpenDirClick);
  }

  const TGtkApi& FGtk;
  ILogViewerHandlers& FHandlers;
  GtkWindow* FWindow = nullptr;
  GtkComboBoxText* FFileList = nullptr;
  GtkComboBoxText* FEncoding = nullptr;
  GtkWidget* FTextView = nullptr;
  GtkTextBuffer* FBuffer = nullptr;
  GtkWidget* FNotice = nullptr;
  GtkLabel* FNoticeText = nullptr;
  GtkTextMark* FTopMark = nullptr;
  GtkTextMark* FEndMark = nullptr;
  gulong FFirstDraw = 0;
  guint FShown = 0;
  guint FScrollToEnd = 0;
  guint FTimer = 0;
  TOneEventAtATime FEvents;
  std::vector<std::u16string> FFileNames;
};

}  // namespace

void ShowLogViewerWindow(ILogViewerHandlers& Handlers) {
  const TGtkApi Gtk = gtk::OpenGtk();
  TLogViewerView View(Gtk, Handlers);
  View.Run();
}

}  // namespace os
