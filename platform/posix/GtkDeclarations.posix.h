/*
 * Declares by hand the part of GTK 3, GDK, GLib and GIO that our windows call, so the code
 * compiles without GTK's headers and reaches the library only through TGtkApi. The type aliases
 * and records follow GLib's sizes and field orders, because GTK reads and writes them through the
 * pointers it is given. Opaque objects are only declared and are held by pointer.
 * ORVEX_GTK_FUNCTIONS lists each function once, as name, result and parameters. TGtkApi expands
 * that list into one pointer member per function, and LoadApi into one dlsym lookup per name.
 */
#pragma once
// The part of GTK 3, GDK, GLib and GIO our windows call, declared here rather
// than taken from GTK's headers: the library loads GTK at run time and links
// nothing of it, so a machine that builds the driver without showing a window
// (the demo, a server) needs no window toolkit installed at all. Objects stay
// opaque; the few records we read or hold are laid out as GTK lays them out.
// The test build, which has GTK's headers, checks every type, value, record
// and function here against them (tests/platform/GtkDeclarationsTest.posix.cpp).
#include <cstddef>

namespace os::gtk {

using gboolean = int;
using gint = int;
using guint = unsigned int;
using gint8 = signed char;
using guint32 = unsigned int;
using gulong = unsigned long;
using gsize = std::size_t;
using gchar = char;
using guchar = unsigned char;
using gdouble = double;
using gfloat = float;
using gpointer = void*;
using GQuark = guint32;
// GLib's C++ type ids are unsigned longs where a long is as wide as a size.
using GType = gulong;

// gboolean is a plain int, and GTK takes any non-zero value as true, so an answer is to be tested
// for non-zero rather than compared with kTrue.
inline constexpr gboolean kFalse = 0;
// Passed where GTK takes a flag, as in gtk_window_set_modal, and answered by a key handler that
// has consumed its event.
inline constexpr gboolean kTrue = 1;
// A timeout handler's answer that keeps it running (G_SOURCE_CONTINUE).
inline constexpr gboolean kSourceContinue = kTrue;
// The Escape key's key value (GDK_KEY_Escape).
inline constexpr guint kKeyEscape = 0xff1b;

// Objects known only by pointer.
struct GObject;
// Incomplete types cannot be dereferenced or created here. The objects below exist only as
// pointers that GTK hands out and takes back.
struct GParamSpec;
// Appears only in GClosureNotify's signature; Connect passes a null notifier.
struct GClosure;
// Created, run, quit and unreferenced by RunModal.
struct GMainLoop;
// A null GMainContext stands for GLib's default context, the one RunModal's loop runs on.
struct GMainContext;
// OpenInDefaultApp passes none, leaving GIO its default.
struct GAppLaunchContext;
// Its memory starts with a GTypeInstance, which IsX11Display reads through a cast to learn the
// backend.
struct GdkDisplay;
// Asked by ScreenDpi for its resolution.
struct GdkScreen;
// The window of a realized widget; SetWmNameOnRealize writes WM_NAME on it.
struct GdkWindow;
// Taken from a loader and set as the window's icon.
struct GdkPixbuf;
// Fed the icon's bytes, closed, asked for its pixbuf and then unreferenced, all in SetProjectIcon.
struct GdkPixbufLoader;
// Without definitions, C++ knows nothing of GTK's class tree, so a GtkWindow* and a GtkWidget* for
// the same object are converted with reinterpret_cast, as the windows' code does.
struct GtkWidget;
// gtk_window_new answers a GtkWidget*, which is cast to this type for the gtk_window_ calls.
struct GtkWindow;
// A window is cast to this type to have a child added, as TDocumentView does with its web view.
struct GtkContainer;
// A box stacks its children along one orientation with gtk_box_pack_start.
struct GtkBox;
// A container that places children at given pixel positions with gtk_fixed_put.
struct GtkFixed;
struct GtkButton;
// The same object is cast to GtkComboBox for the active index and for the model calls.
struct GtkComboBox;
// The text-only combo box, which fills its list with gtk_combo_box_text_append_text.
struct GtkComboBoxText;
// Cast from a combo box to reach its cell renderers with gtk_cell_layout_get_cells, which answers
// a GList.
struct GtkCellLayout;
struct GtkAdjustment;
// Created with null adjustments, so GTK makes its own.
struct GtkScrolledWindow;
struct GtkTextView;
// Owned by its text view and reached with gtk_text_view_get_buffer; it holds the text and its
// marks.
struct GtkTextBuffer;
// The insert mark is the caret and the selection-bound mark is the selection's other end.
struct GtkTextMark;
struct GtkDialog;
// A bar for a notice, with a message type and a content area that children are added to.
struct GtkInfoBar;
struct GtkLabel;
// A combo box's model cast to a list store to be cleared and filled.
struct GtkListStore;
struct GtkTreeModel;
// Passed by pointer to gtk_list_store_insert_with_values, which fills it with the new row.
struct GtkTreeIter;
// Made from a cursor name on a display and set on a GdkWindow.
struct GdkCursor;
// GDK's atoms are pointers to a record nobody reads (GdkAtom).
struct GdkAtomData;
using GdkAtom = GdkAtomData*;

// Records read or held by value.
struct GList {
  // The element the node holds, cast by the caller: a GtkWindow* for gtk_window_list_toplevels.
  gpointer data;
  // Null at the last node, which ends ActiveHostWindow's walk.
  GList* next;
  // Declared so that the fields lie in GLib's order.
  GList* prev;
};

struct GError {
  // The error's domain as a quark, paired with code to tell one error from another.
  GQuark domain;
  // A number whose meaning depends on domain.
  gint code;
  // The error's text; MessageOf also allows it to be null.
  gchar* message;
};

// What every GObject starts with, read for the name of its type
// (G_TYPE_FROM_INSTANCE).
struct GTypeClass {
  // The first field of every class record, so a class pointer can be read as a GTypeClass whatever
  // its type.
  GType g_type;
};
struct GTypeInstance {
  // The first field of every object, which is why a GdkDisplay* can be cast to GTypeInstance*.
  GTypeClass* g_class;
};

// A rectangle as GDK hands one back.
struct GdkRectangle {
  // Filled by gtk_text_view_get_visible_rect in buffer coordinates.
  gint x;
  // Together with gtk_text_view_get_line_at_y, a height names the line at that height.
  gint y;
  // Width in pixels.
  gint width;
  // Height in pixels.
  gint height;
};

// A position in a text buffer, held on the stack; its fields are GTK's own.
struct GtkTextIter {
  // GTK fills the whole record through the pointer it is given, so the size must be GTK's or GTK
  // would write past a stack variable. On a 64-bit target: 16 bytes of pointers, 24 of ints, 16 of
  // pointers, 12 of ints, 4 bytes of padding and a last pointer make 80 bytes.
  gpointer dummy1;
  gpointer dummy2;
  // Six ints follow the two pointers; their number and order fix where the next pointer lies.
  gint dummy3;
  gint dummy4;
  gint dummy5;
  gint dummy6;
  gint dummy7;
  gint dummy8;
  gpointer dummy9;
  gpointer dummy10;
  gint dummy11;
  gint dummy12;
  // An odd count of ints before dummy14 leaves four bytes of padding on 64-bit targets, and that
  // padding is part of GTK's size.
  gint dummy13;
  // The record's values mean nothing to callers: they only pass it back to the gtk_text_ functions
  // that filled it.
  gpointer dummy14;
};

// A key press as GTK hands it to a handler: only its leading fields, up to the
// key value we read.
struct GdkEventKey {
  // The event's type, an enum that GTK keeps int-sized.
  int type;
  // The GDK window that received the key.
  GdkWindow* window;
  // Three bytes of padding follow this field before time, as in GTK's record.
  gint8 send_event;
  // The event's time in milliseconds.
  guint32 time;
  // The modifier mask is declared only to hold its place; CloseOnEscape ignores it, so
  // Shift+Escape also closes.
  guint state;
  // The key's symbol, compared with kKeyEscape. The fields after it are not declared, so the
  // record must only be read through the pointer GTK hands over, never copied.
  guint keyval;
};

// Zero asks for neither AFTER nor SWAPPED: the handler runs before the default one and gets the
// data pointer last, which Connect relies on.
enum GConnectFlags { G_CONNECT_DEFAULT = 0 };
// A normal top-level window that the window manager decorates and places.
enum GtkWindowType { GTK_WINDOW_TOPLEVEL = 0 };
// GTK's numbering has gaps for values not named here: RunModal picks 4 when there is a host window
// and 1 when there is none.
enum GtkWindowPosition { GTK_WIN_POS_CENTER = 1, GTK_WIN_POS_CENTER_ON_PARENT = 4 };
// Children are stacked top to bottom; horizontal, GTK's 0, is not named here.
enum GtkOrientation { GTK_ORIENTATION_VERTICAL = 1 };
// The small size GTK uses for menu icons.
enum GtkIconSize { GTK_ICON_SIZE_MENU = 1 };
// The scroll bar is always shown, even when everything fits.
enum GtkPolicyType { GTK_POLICY_ALWAYS = 0 };
// Bit flags: ShowErrorDialog combines them with |, which gives an int, and casts the result back
// to the enum.
enum GtkDialogFlags { GTK_DIALOG_MODAL = 1, GTK_DIALOG_DESTROY_WITH_PARENT = 2 };
// WARNING and ERROR select the icon and the style of a message dialog or of an info bar.
enum GtkMessageType { GTK_MESSAGE_WARNING = 1, GTK_MESSAGE_ERROR = 3 };
// The part of a text view that shows the text, as opposed to its border windows, for
// gtk_text_view_get_window.
enum GtkTextWindowType { GTK_TEXT_WINDOW_TEXT = 2 };
// The property's old value is replaced, not appended to.
enum GdkPropMode { GDK_PROP_MODE_REPLACE = 0 };
// A single OK button, which ends gtk_dialog_run.
enum GtkButtonsType { GTK_BUTTONS_OK = 1 };
// A label too long for its space is cut at the end and shown with an ellipsis.
enum PangoEllipsizeMode { PANGO_ELLIPSIZE_END = 3 };

using GCallback = void (*)();
using GSourceFunc = gboolean (*)(gpointer Data);
using GClosureNotify = void (*)(gpointer Data, GClosure* Closure);

// Every function the windows call: X(name, result, (parameters)), as GTK
// declares it.
#define ORVEX_GTK_FUNCTIONS(X)                                                                                   \
  X(gtk_disable_setlocale, void, ())                                                                             \
  X(gtk_init_check, gboolean, (int*, char***))                                                                   \
  X(gdk_display_get_default, GdkDisplay*, ())                                                                    \
  X(gdk_screen_get_default, GdkScreen*, ())                                                                      \
  X(gdk_screen_get_resolution, gdouble, (GdkScreen*))                                                            \
  X(gtk_window_new, GtkWidget*, (GtkWindowType))                                                                 \
  X(gtk_window_set_title, void, (GtkWindow*, const gchar*))                                                      \
  X(gtk_window_set_default_size, void, (GtkWindow*, gint, gint))                                                 \
  X(gtk_window_set_position, void, (GtkWindow*, GtkWindowPosition))                                              \
  X(gtk_window_set_modal, void, (GtkWindow*, gboolean))                                                          \
  X(gtk_window_set_transient_for, void, (GtkWindow*, GtkWindow*))                                                \
  X(gtk_window_set_icon, void, (GtkWindow*, GdkPixbuf*))                                                         \
  X(gtk_window_list_toplevels, GList*, ())                                                                       \
  X(gtk_window_is_active, gboolean, (GtkWindow*))                                                                \
  X(gtk_window_close, void, (GtkWindow*))                                                                        \
  X(gtk_widget_show_all, void, (GtkWidget*))                                                                     \
  X(gtk_widget_destroy, void, (GtkWidget*))                                                                      \
  X(gtk_widget_set_name, void, (GtkWidget*, const gchar*))                                                       \
  X(gtk_widget_set_size_request, void, (GtkWidget*, gint, gint))                                                 \
  X(gtk_widget_set_tooltip_text, void, (GtkWidget*, const gchar*))                                               \
  X(gtk_widget_grab_focus, void, (GtkWidget*))                                                                   \
  X(gtk_container_add, void, (GtkContainer*, GtkWidget*))                                                        \
  X(gtk_box_new, GtkWidget*, (GtkOrientation, gint))                                                             \
  X(gtk_box_pack_start, void, (GtkBox*, GtkWidget*, gboolean, gboolean, guint))                                  \
  X(gtk_fixed_new, GtkWidget*, ())                                                                               \
  X(gtk_fixed_put, void, (GtkFixed*, GtkWidget*, gint, gint))                                                    \
  X(gtk_button_new_from_icon_name, GtkWidget*, (const gchar*, GtkIconSize))                                      \
  X(gtk_combo_box_text_new, GtkWidget*, ())                                                                      \
  X(gtk_combo_box_text_append_text, void, (GtkComboBoxText*, const gchar*))                                      \
  X(gtk_combo_box_text_remove_all, void, (GtkComboBoxText*))                                                     \
  X(gtk_combo_box_set_active, void, (GtkComboBox*, gint))                                                        \
  X(gtk_combo_box_get_active, gint, (GtkComboBox*))                                                              \
  X(gtk_cell_layout_get_cells, GList*, (GtkCellLayout*))                                                         \
  X(gtk_scrolled_window_new, GtkWidget*, (GtkAdjustment*, GtkAdjustment*))                                       \
  X(gtk_scrolled_window_set_policy, void, (GtkScrolledWindow*, GtkPolicyType, GtkPolicyType))                    \
  X(gtk_scrolled_window_set_overlay_scrolling, void, (GtkScrolledWindow*, gboolean))                             \
  X(gtk_text_view_new, GtkWidget*, ())                                                                           \
  X(gtk_text_view_set_editable, void, (GtkTextView*, gboolean))                                                  \
  X(gtk_text_view_set_monospace, void, (GtkTextView*, gboolean))                                                 \
  X(gtk_text_view_set_left_margin, void, (GtkTextView*, gint))                                                   \
  X(gtk_text_view_get_buffer, GtkTextBuffer*, (GtkTextView*))                                                    \
  X(gtk_text_view_scroll_to_mark, void, (GtkTextView*, GtkTextMark*, gdouble, gboolean, gdouble, gdouble))       \
  X(gtk_text_buffer_set_text, void, (GtkTextBuffer*, const gchar*, gint))                                        \
  X(gtk_text_buffer_get_insert, GtkTextMark*, (GtkTextBuffer*))                                                  \
  X(gtk_text_buffer_get_iter_at_mark, void, (GtkTextBuffer*, GtkTextIter*, GtkTextMark*))                        \
  X(gtk_text_buffer_get_iter_at_offset, void, (GtkTextBuffer*, GtkTextIter*, gint))                              \
  X(gtk_text_buffer_place_cursor, void, (GtkTextBuffer*, const GtkTextIter*))                                    \
  X(gtk_text_iter_get_offset, gint, (const GtkTextIter*))                                                        \
  X(gtk_text_buffer_insert, void, (GtkTextBuffer*, GtkTextIter*, const gchar*, gint))                            \
  X(gtk_text_buffer_delete, void, (GtkTextBuffer*, GtkTextIter*, GtkTextIter*))                                  \
  X(gtk_text_buffer_get_start_iter, void, (GtkTextBuffer*, GtkTextIter*))                                        \
  X(gtk_text_buffer_get_end_iter, void, (GtkTextBuffer*, GtkTextIter*))                                          \
  X(gtk_text_buffer_get_text, gchar*, (GtkTextBuffer*, const GtkTextIter*, const GtkTextIter*, gboolean))        \
  X(gtk_text_buffer_get_char_count, gint, (GtkTextBuffer*))                                                      \
  X(gtk_text_buffer_select_range, void, (GtkTextBuffer*, const GtkTextIter*, const GtkTextIter*))                \
  X(gtk_text_buffer_get_selection_bound, GtkTextMark*, (GtkTextBuffer*))                                         \
  X(gtk_text_buffer_create_mark, GtkTextMark*, (GtkTextBuffer*, const gchar*, const GtkTextIter*, gboolean))     \
  X(gtk_text_buffer_move_mark, void, (GtkTextBuffer*, GtkTextMark*, const GtkTextIter*))                         \
  X(gtk_text_view_get_visible_rect, void, (GtkTextView*, GdkRectangle*))                                         \
  X(gtk_text_view_get_line_at_y, void, (GtkTextView*, GtkTextIter*, gint, gint*))                                \
  X(gtk_text_view_get_line_yrange, void, (GtkTextView*, const GtkTextIter*, gint*, gint*))                       \
  X(gtk_text_view_get_window, GdkWindow*, (GtkTextView*, GtkTextWindowType))                                     \
  X(gtk_text_view_scroll_to_iter, gboolean, (GtkTextView*, GtkTextIter*, gdouble, gboolean, gdouble, gdouble))   \
  X(gtk_widget_get_window, GdkWindow*, (GtkWidget*))                                                             \
  X(gtk_widget_set_no_show_all, void, (GtkWidget*, gboolean))                                                    \
  X(gtk_widget_set_visible, void, (GtkWidget*, gboolean))                                                        \
  X(gtk_widget_get_visible, gboolean, (GtkWidget*))                                                              \
  X(gtk_widget_has_focus, gboolean, (GtkWidget*))                                                                \
  X(gtk_window_get_title, const gchar*, (GtkWindow*))                                                            \
  X(gtk_info_bar_new, GtkWidget*, ())                                                                            \
  X(gtk_info_bar_set_message_type, void, (GtkInfoBar*, GtkMessageType))                                          \
  X(gtk_info_bar_get_content_area, GtkWidget*, (GtkInfoBar*))                                                    \
  X(gtk_label_new, GtkWidget*, (const gchar*))                                                                   \
  X(gtk_label_set_text, void, (GtkLabel*, const gchar*))                                                         \
  X(gtk_label_set_line_wrap, void, (GtkLabel*, gboolean))                                                        \
  X(gtk_label_set_xalign, void, (GtkLabel*, gfloat))                                                             \
  X(gtk_combo_box_get_model, GtkTreeModel*, (GtkComboBox*))                                                      \
  X(gtk_combo_box_set_model, void, (GtkComboBox*, GtkTreeModel*))                                                \
  X(gtk_list_store_clear, void, (GtkListStore*))                                                                 \
  X(gtk_list_store_insert_with_values, void, (GtkListStore*, GtkTreeIter*, gint, ...))                           \
  X(gdk_cursor_new_from_name, GdkCursor*, (GdkDisplay*, const gchar*))                                           \
  X(gdk_window_set_cursor, void, (GdkWindow*, GdkCursor*))                                                       \
  X(gdk_display_flush, void, (GdkDisplay*))                                                                      \
  X(gdk_atom_intern_static_string, GdkAtom, (const gchar*))                                                      \
  X(gdk_property_change, void, (GdkWindow*, GdkAtom, GdkAtom, gint, GdkPropMode, const guchar*, gint))           \
  X(g_type_name, const gchar*, (GType))                                                                          \
  X(g_object_ref, gpointer, (gpointer))                                                                          \
  X(g_idle_add, guint, (GSourceFunc, gpointer))                                                                  \
  X(g_signal_handler_disconnect, void, (gpointer, gulong))                                                       \
  X(gtk_message_dialog_new, GtkWidget*,                                                                          \
    (GtkWindow*, GtkDialogFlags, GtkMessageType, GtkButtonsType, const gchar*, ...))                             \
  X(gtk_dialog_run, gint, (GtkDialog*))                                                                          \
  X(gdk_pixbuf_loader_new, GdkPixbufLoader*, ())                                                                 \
  X(gdk_pixbuf_loader_write, gboolean, (GdkPixbufLoader*, const guchar*, gsize, GError**))                       \
  X(gdk_pixbuf_loader_close, gboolean, (GdkPixbufLoader*, GError**))                                             \
  X(gdk_pixbuf_loader_get_pixbuf, GdkPixbuf*, (GdkPixbufLoader*))                                                \
  X(g_signal_connect_data, gulong, (gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags)) \
  X(g_object_set, void, (gpointer, const gchar*, ...))                                                           \
  X(g_object_get, void, (gpointer, const gchar*, ...))                                                           \
  X(g_object_unref, void, (gpointer))                                                                            \
  X(g_list_free, void, (GList*))                                                                                 \
  X(g_free, void, (gpointer))                                                                                    \
  X(g_error_free, void, (GError*))                                                                               \
  X(g_timeout_add, guint, (guint, GSourceFunc, gpointer))                                                        \
  X(g_source_remove, gboolean, (guint))                                                                          \
  X(g_main_loop_new, GMainLoop*, (GMainContext*, gboolean))                                                      \
  X(g_main_loop_run, void, (GMainLoop*))                                                                         \
  X(g_main_loop_quit, void, (GMainLoop*))                                                                        \
  X(g_main_loop_unref, void, (GMainLoop*))                                                                       \
  X(g_filename_to_uri, gchar*, (const gchar*, const gchar*, GError**))                                           \
  X(g_filename_from_uri, gchar*, (const gchar*, gchar**, GError**))                                              \
  X(g_app_info_launch_default_for_uri, gboolean, (const char*, GAppLaunchContext*, GError**))

}  // namespace os::gtk
