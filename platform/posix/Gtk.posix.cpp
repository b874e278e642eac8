/*
 * Loads GTK 3 with dlopen into a table of function pointers, then reuses the host's display or
 * opens one. On top of that it offers the helpers our windows are built from: titles, icons,
 * default sizes, file URIs, error boxes and a modal nested main loop. OpenGtk checks in this
 * order: raised rights, GTK 2 already loaded, the library and each of its functions, and last the
 * display. Any failure raises an Exception with a message for the user. RunModal keeps a
 * TModalLoop on its stack and shares it with the destroy and key handlers while its loop runs.
 */
#include "platform/posix/Gtk.posix.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace os::gtk {

namespace {

// Every reason follows the same lead-in, so the caller shows one sentence saying why no window
// appears.
[[noreturn]] void RaiseNoWindow(std::u16string_view Reason) {
  throw Exception(u"Окно не может быть показано: " + std::u16string(Reason));
}

// GTK cannot be unloaded safely (its types, threads and display connection
// stay registered with GLib): once loaded it stays for the process's life.
void* LoadLibrary(const char* LibraryName) {
  // GTK 2 is checked before GTK 3 is loaded: having both in one process ends it, so the load is
  // refused here instead.
  if (IsLibraryLoaded(kGtk2Library)) RaiseNoWindow(u"в процессе уже загружена библиотека GTK 2 (libgtk-x11-2.0.so.0)");
  // RTLD_NOW binds every symbol now, so a broken library fails here and not at a later call.
  // RTLD_LOCAL keeps its symbols out of the global lookup. RTLD_NODELETE keeps it mapped for the
  // process's life.
  void* Handle = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (Handle == nullptr) {
    RaiseNoWindow(u"библиотека GTK 3 (" + FromUtf8(LibraryName) + u") не установлена");
  }
  return Handle;
}

template <typename Pointer>
void Resolve(void* Library, const char* LibraryName, const char* Name, Pointer& Function) {
  // A missing symbol raises at once, so every pointer in a TGtkApi returned by LoadApi is set.
  Function = reinterpret_cast<Pointer>(::dlsym(Library, Name));
  if (Function == nullptr) {
    RaiseNoWindow(u"в библиотеке " + FromUtf8(LibraryName) + u" нет функции " + FromUtf8(Name));
  }
}

// The kernel's word (AT_SECURE) covers set-user-ID, set-group-ID and file
// capabilities; the ids cover a host that changed its own. Such a process
// must not load GTK at all: GTK ends it with exit() rather than start, and
// what GTK and its modules read from the environment is the user's choice.
bool RunsWithRaisedRights() {
  // A non-zero AT_SECURE means the kernel started the process in secure-execution mode.
  if (::getauxval(AT_SECURE) != 0) return true;
  uid_t RealUser = 0, EffectiveUser = 0, SavedUser = 0;
  gid_t RealGroup = 0, EffectiveGroup = 0, SavedGroup = 0;
  // Failing to read the ids counts as raised rights, so GTK is refused rather than risked.
  if (::getresuid(&RealUser, &EffectiveUser, &SavedUser) != 0 ||
      ::getresgid(&RealGroup, &EffectiveGroup, &SavedGroup) != 0)
    return true;
  // Any difference between the real, effective and saved user ids, or between the group ids,
  // counts.
  return RealUser != EffectiveUser || RealUser != SavedUser || RealGroup != EffectiveGroup || RealGroup != SavedGroup;
}

TGtkApi LoadApi(const char* LibraryName) {
  if (RunsWithRaisedRights()) {
    RaiseNoWindow(
        u"программа работает с правами другого пользователя или группы (set-user-ID, set-group-ID), "
        u"а GTK в такой программе не запускается");
  }
  void* Library = LoadLibrary(LibraryName);
  TGtkApi Api;
// Expands to one Resolve call for each entry of ORVEX_GTK_FUNCTIONS. Each symbol is looked up by
// its own name and stored in the member of the same name.
#define ORVEX_GTK_RESOLVE(Name, Result, Parameters) Resolve(Library, LibraryName, #Name, Api.Name);
  ORVEX_GTK_FUNCTIONS(ORVEX_GTK_RESOLVE)
#undef ORVEX_GTK_RESOLVE
  return Api;
}

bool HasDisplayVariable() {
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* Value = std::getenv(Name);
    // A variable set to an empty string counts as unset.
    if (Value != nullptr && *Value != '\0') return true;
  }
  return false;
}

// The host's GTK, when it has one, is already initialised with its display;
// otherwise GTK is initialised here, leaving the host's locale as it is.
void OpenDisplay(const TGtkApi& Gtk) {
  // When the host has already initialised GTK, its open display is used and GTK is not initialised
  // again.
  if (Gtk.gdk_display_get_default() != nullptr) return;
  if (!HasDisplayVariable()) RaiseNoWindow(u"нет графического дисплея (DISPLAY и WAYLAND_DISPLAY не заданы)");
  // Must come before gtk_init_check; otherwise GTK would set the process's locale from the
  // environment.
  Gtk.gtk_disable_setlocale();
  if (!Gtk.gtk_init_check(nullptr, nullptr)) RaiseNoWindow(u"не удалось подключиться к графическому дисплею");
}

// Shared by RunModal and its destroy and key handlers, which reach it through their data pointer
// while the nested loop runs.
struct TModalLoop {
  const TGtkApi& Gtk;
  GMainLoop* Loop;
};

void QuitLoopWhenDestroyed(GtkWidget*, gpointer Data) {
  const auto* Modal = static_cast<TModalLoop*>(Data);
  // Quitting here is what lets g_main_loop_run in RunModal return.
  Modal->Gtk.g_main_loop_quit(Modal->Loop);
}

gboolean CloseOnEscape(GtkWidget* Window, GdkEventKey* Event, gpointer Data) {
  // Any other key answers false, so GTK passes it on to the focused widget. Escape closes the
  // window as the close button does, and the window's destruction then ends the loop.
  if (Event->keyval != kKeyEscape) return kFalse;
  static_cast<TModalLoop*>(Data)->Gtk.gtk_window_close(reinterpret_cast<GtkWindow*>(Window));
  return kTrue;
}

// Takes the message out of a GError and frees it.
std::u16string MessageOf(const TGtkApi& Gtk, GError* Error) {
  // A null error, or one without a message, gives an empty text. The message is copied before the
  // error is freed.
  std::u16string Message = FromUtf8(Error != nullptr && Error->message != nullptr ? Error->message : "");
  if (Error != nullptr) Gtk.g_error_free(Error);
  return Message;
}

bool IsX11Display(const TGtkApi& Gtk, GdkDisplay* Display) {
  if (Display == nullptr) return false;
  const auto* Instance = reinterpret_cast<const GTypeInstance*>(Display);
  // Reads the class pointer at the start of the instance and asks GLib for its type's name, so
  // telling the X11 backend apart needs no X11 symbol.
  const gchar* TypeName = Gtk.g_type_name(Instance->g_class->g_type);
  return TypeName != nullptr && std::string_view(TypeName) == "GdkX11Display";
}

void SetWmNameOnRealize(GtkWidget* Widget, gpointer Api) {
  const auto& Gtk = *static_cast<const TGtkApi*>(Api);
  // On Wayland or any other backend nothing is written.
  if (!IsX11Display(Gtk, Gtk.gdk_display_get_default())) return;
  GdkWindow* Window = Gtk.gtk_widget_get_window(Widget);
  const gchar* Title = Gtk.gtk_window_get_title(reinterpret_cast<GtkWindow*>(Widget));
  // Without a GDK window or a title there is nothing to write on or from.
  if (Window == nullptr || Title == nullptr) return;
  const std::string_view Text(Title);
  // Writes the title's UTF-8 bytes as an 8-bit UTF8_STRING WM_NAME in place of what was there. The
  // length comes from the view, so no terminator is written.
  Gtk.gdk_property_change(Window, Gtk.gdk_atom_intern_static_string("WM_NAME"),
                          Gtk.gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                          reinterpret_cast<const guchar*>(Text.data()), static_cast<gint>(Text.size()));
}

}  // namespace

void SetWindowTitle(const TGtkApi& Gtk, GtkWindow* Window, const char* Title) {
  Gtk.gtk_window_set_title(Window, Title);
  // The handler writes WM_NAME once the window is realized, since the property lives on the GDK
  // window, which exists only from then on. The const_cast only lets the table pass as the data
  // pointer, and the handler reads it as const.
  Connect(Gtk, Window, "realize", &SetWmNameOnRealize, const_cast<TGtkApi*>(&Gtk));
}

bool IsLibraryLoaded(const char* LibraryName) {
  // RTLD_NOLOAD answers a handle only for a library already in the process. The extra reference
  // that handle holds is dropped again at once.
  void* Handle = ::dlopen(LibraryName, RTLD_NOLOAD | RTLD_LAZY);
  if (Handle == nullptr) return false;
  ::dlclose(Handle);
  return true;
}

std::string FileUri(const TGtkApi& Gtk, const std::u16string& Path) {
  GError* Error = nullptr;
  gchar* Uri = Gtk.g_filename_to_uri(ToUtf8(Path).c_str(), nullptr, &Error);
  // MessageOf adds the GError's message to the text and frees the error.
  if (Uri == nullptr) throw Exception(u"Путь " + Path + u" не переводится в адрес file: " + MessageOf(Gtk, Error));
  std::string Result(Uri);
  // GLib's string is copied and then freed, so the caller holds only a std::string.
  Gtk.g_free(Uri);
  return Result;
}

std::u16string PathOfFileUri(const TGtkApi& Gtk, const std::string& Uri) {
  // GLib refuses a file: URI with a query or a fragment; they name no other file.
  const std::string Document = Uri.substr(0, Uri.find_first_of("?#"));
  gchar* Path = Gtk.g_filename_from_uri(Document.c_str(), nullptr, nullptr);
  // A URI GLib cannot turn into a local path, such as an http: address, gives an empty path.
  if (Path == nullptr) return {};
  // Dot segments name the folder they lead to, not the one they are written under.
  std::u16string Result = FromUtf8(std::filesystem::path(Path).lexically_normal().native());
  Gtk.g_free(Path);
  return Result;
}

void OpenInDefaultApp(const TGtkApi& Gtk, const std::string& Uri) {
  GError* Error = nullptr;
  // With a null launch context, GIO uses its default one.
  if (Gtk.g_app_info_launch_default_for_uri(Uri.c_str(), nullptr, &Error)) return;
  throw Exception(u"Адрес " + FromUtf8(Uri) + u" не удалось открыть: " + MessageOf(Gtk, Error));
}

TGtkApi OpenGtk(const char* LibraryName) {
  TGtkApi Gtk = LoadApi(LibraryName);
  OpenDisplay(Gtk);
  return Gtk;
}

GtkWindow* ActiveHostWindow(const TGtkApi& Gtk) {
  GList* Windows = Gtk.gtk_window_list_toplevels();
  GtkWindow* Active = nullptr;
  // Stops at the first active toplevel. The list's nodes are freed below, but the windows
  // themselves are not.
  for (GList* Item = Windows; Item != nullptr && Active == nullptr; Item = Item->next) {
    auto* Window = static_cast<GtkWindow*>(Item->data);
    if (Gtk.gtk_window_is_active(Window)) Active = Window;
  }
  Gtk.g_list_free(Windows);
  return Active;
}

void RunModal(const TGtkApi& Gtk, GtkWindow* Window) {
  // With a host window, ours is placed over it and centred on it; without one, it is centred on
  // the screen.
  if (GtkWindow* Host = ActiveHostWindow(Gtk)) {
    Gtk.gtk_window_set_transient_for(Window, Host);
    Gtk.gtk_window_set_position(Window, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    Gtk.gtk_window_set_position(Window, GTK_WIN_POS_CENTER);
  }
  Gtk.gtk_window_set_modal(Window, kTrue);
  // A new loop on the default context, run nested: events of that context keep being dispatched
  // while it runs.
  TModalLoop Modal{Gtk, Gtk.g_main_loop_new(nullptr, kFalse)};
  Connect(Gtk, Window, "destroy", &QuitLoopWhenDestroyed, &Modal);
  Connect(Gtk, Window, "key-press-event", &CloseOnEscape, &Modal);
  Gtk.gtk_widget_show_all(reinterpret_cast<GtkWidget*>(Window));
  // Returns only after QuitLoopWhenDestroyed has quit the loop; the loop is unreferenced after
  // that.
  Gtk.g_main_loop_run(Modal.Loop);
  Gtk.g_main_loop_unref(Modal.Loop);
}

double ScreenDpi(const TGtkApi& Gtk) {
  constexpr double kDefaultDpi = 96.0;
  GdkScreen* Screen = Gtk.gdk_screen_get_default();
  // GDK answers a negative resolution when the screen sets none. That case and a missing screen
  // both fall back to 96.
  const double Dpi = Screen != nullptr ? Gtk.gdk_screen_get_resolution(Screen) : -1.0;
  return Dpi > 0.0 ? Dpi : kDefaultDpi;
}

void SetFormDefaultSize(const TGtkApi& Gtk, GtkWindow* Window, int FormWidth, int FormHeight) {
  // Scales from the 120 dpi the forms were drawn at: on a 96 dpi screen, 633 × 0.8 + 0.5 = 506.9,
  // which truncates to 506 pixels.
  const double Factor = ScreenDpi(Gtk) / kFormDpi;
  Gtk.gtk_window_set_default_size(Window, Scaled(FormWidth, Factor), Scaled(FormHeight, Factor));
}

void SetProjectIcon(const TGtkApi& Gtk, GtkWindow* Window) {
  const std::optional<std::string_view> Picture = resources::FindData(kProjectIconResource);
  // Without an icon in the resources, the window keeps the desktop's default icon.
  if (!Picture) return;
  GdkPixbufLoader* Loader = Gtk.gdk_pixbuf_loader_new();
  GError* Error = nullptr;
  const auto* Bytes = reinterpret_cast<const guchar*>(Picture->data());
  // A loader is closed whatever happened; a picture that does not decode
  // leaves the desktop's default icon.
  const bool Written = Gtk.gdk_pixbuf_loader_write(Loader, Bytes, Picture->size(), &Error);
  // After a failed write, Error already holds the write's error, so close gets no error pointer
  // and cannot set a second one.
  const bool Closed = Gtk.gdk_pixbuf_loader_close(Loader, Written ? &Error : nullptr);
  // The pixbuf belongs to the loader and is put on the window before the loader is released below.
  GdkPixbuf* Icon = Written && Closed ? Gtk.gdk_pixbuf_loader_get_pixbuf(Loader) : nullptr;
  if (Icon != nullptr) Gtk.gtk_window_set_icon(Window, Icon);
  if (Error != nullptr) Gtk.g_error_free(Error);
  Gtk.g_object_unref(Loader);
}

void ShowErrorDialog(const TGtkApi& Gtk, GtkWindow* Parent, std::u16string_view Message) {
  GtkWidget* Dialog =
      Gtk.gtk_message_dialog_new(Parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                 GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", ToUtf8(Message).c_str());
  SetWindowTitle(Gtk, reinterpret_cast<GtkWindow*>(Dialog), "Ошибка");
  // gtk_dialog_run runs its own nested loop until OK is pressed or the box is closed; the dialog
  // is destroyed afterwards.
  Gtk.gtk_dialog_run(reinterpret_cast<GtkDialog*>(Dialog));
  Gtk.gtk_widget_destroy(Dialog);
}

}  // namespace os::gtk
