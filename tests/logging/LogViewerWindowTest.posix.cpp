// The log viewer as a cashier opens it: the host calls DoAdditionalAction
// ("ViewLog") on its thread and waits; the test, from inside the window's own
// loop, reads the controls, writes to the log, switches the encoding and
// closes the window as its close button does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WindowScript.posix.h"
#include "platform/Text.h"
#include "tests/support/HostTestSupport.h"

namespace hosttest {
namespace {

using namespace windowtest;

constexpr const char* kCaption = "Просмотр лога";
constexpr const char* kOlderDay = "a_orvextx1c83n_2026.12.01.log";
constexpr const char* kNewestDay = "a_orvextx1c83n_2026.12.05.log";
// "Оплата картой" in the two single-byte code pages the list offers.
constexpr const char* kPaymentCp1251 = "\xCE\xEF\xEB\xE0\xF2\xE0\x20\xEA\xE0\xF0\xF2\xEE\xE9";
constexpr const char* kPaymentCp866 = "\x8E\xAF\xAB\xA0\xE2\xA0\x20\xAA\xA0\xE0\xE2\xAE\xA9";
// The cp1251 and cp866 constants hold the same text in the two code pages. Each must decode to
// this one, and only under its own encoding.
constexpr const char* kPayment = "Оплата картой";

class LogViewerWindow : public HostSession {
protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display (DISPLAY and WAYLAND_DISPLAY unset): the window cannot be shown";
    // The temporary folder is set up before PROGRAMDATA is read, so Folder points into it and not
    // into the machine's real data.
    UseTemporaryMachineDataFolder();
    Folder = std::filesystem::path(std::getenv("PROGRAMDATA")) / "Orvex" / "a_orvextx1c83n";
    std::filesystem::create_directories(Folder);
    // One file mixes both code pages, so under any one encoding only the matching line reads
    // right.
    Write(kOlderDay, std::string("ANSI: ") + kPaymentCp1251 + "\r\nOEM: " + kPaymentCp866 + "\r\n");
    Write(kNewestDay, "16:00:00.000 Открыт\r\n16:00:01.000 Оплата 100.00\r\n");
  }

  void TearDown() override {
    HostSession::TearDown();
    // The session is torn down first, then the data folder is restored.
    RestoreMachineDataFolder();
  }

  // Mode defaults to trunc, so a write replaces the file. Passing app adds to it instead.
  void Write(const char* Name, const std::string& Bytes, std::ios::openmode Mode = std::ios::trunc) {
    std::ofstream(Folder / Name, std::ios::binary | std::ios::out | Mode) << Bytes;
  }

  GtkWidget* Control(const char* Name) { return FindNamed(GTK_WIDGET(FindWindow(kCaption)), Name); }
  GtkComboBox* List(const char* Name) { return GTK_COMBO_BOX(Control(Name)); }
  GtkTextView* LogText() { return GTK_TEXT_VIEW(Control("log-text")); }

  // The line of the shown text that starts with Prefix, without its line end.
  std::string ShownLine(const std::string& Prefix) {
    const std::string Shown = ShownText(LogText());
    const std::size_t Start = Shown.find(Prefix);
    // An empty result means "not there yet", and the polling steps treat it that way.
    if (Start == std::string::npos) return {};
    // If no line end follows, find_first_of gives npos and substr takes the rest of the text.
    return Shown.substr(Start, Shown.find_first_of("\r\n", Start) - Start);
  }

  // The host opens the window as a cashier does; the script, run from the
  // window's loop, must reach its end and close it.
  void RunViewLog(Component& Driver, TWindowScript& Script) {
    // The script starts first because Call blocks until the window is closed. Every step then runs
    // inside that call.
    Script.Start();
    const CallOutcome Outcome = Driver.Call(u"DoAdditionalAction", {Text(u"ViewLog")});
    EXPECT_TRUE(Script.Finished());
    // On failure the host's last error is printed next to the return value.
    EXPECT_EQ(Outcome.Return, HostValue(true)) << ToUtf8(LastError().second);
    EXPECT_TRUE(Outcome.Errors.empty());
  }

  std::filesystem::path Folder;
};

TEST_F(LogViewerWindow, ShowsTheDayFilesFollowsTheNewestAndDecodesEachEncoding) {
  Component& Driver = Open(u"a_orvextx1c83n");
  constexpr int kCaret = 5;
  const std::string Appended = "16:00:02.000 Закрыт";
  TWindowScript Script{kCaption};
  Script
      .Then(
          "the window shows", [&] { return FindWindow(kCaption) != nullptr; }, 10000)
      .Then("the newest day file is chosen and shown",
            [&] {
              std::vector<std::string> Files = EntriesOf(List("file-list"));
              // Sorting keeps the check independent of the order the list shows the files in.
              std::sort(Files.begin(), Files.end());
              EXPECT_EQ(Files, (std::vector<std::string>{kOlderDay, kNewestDay}));
              EXPECT_EQ(ActiveEntry(List("file-list")), kNewestDay);
              EXPECT_EQ(ActiveEntry(List("encoding-list")), "UTF-8");
              EXPECT_EQ(ShownText(LogText()), "16:00:00.000 Открыт\r\n16:00:01.000 Оплата 100.00\r\n");
              // Where the user clicked.
              GtkTextBuffer* Buffer = gtk_text_view_get_buffer(LogText());
              GtkTextIter Caret;
              gtk_text_buffer_get_iter_at_offset(Buffer, &Caret, kCaret);
              // The caret is placed before the append in the same step, so the next step sees the
              // reload with a caret already set.
              gtk_text_buffer_place_cursor(Buffer, &Caret);
              Write(kNewestDay, Appended + "\r\n", std::ios::app);
              return true;
            })
      .Then("a line written to the shown file appears, the caret stays",
            [&] {
              // The step waits until the appended line is shown. The caret must then still be at
              // offset 5.
              if (ShownLine("16:00:02") != Appended) return false;
              EXPECT_EQ(CaretOffset(LogText()), kCaret);
              return true;
            })
      .ThenScreenshot("LogViewerWindow")
      .Then("the older file in ANSI decodes code page 1251",
            [&] {
              const std::vector<std::string> Files = EntriesOf(List("file-list"));
              const auto Older = std::find(Files.begin(), Files.end(), kOlderDay);
              EXPECT_NE(Older, Files.end());
              // The file is chosen first, then the encoding. Each change reloads, so the older day
              // ends up read in code page 1251.
              gtk_combo_box_set_active(List("file-list"), static_cast<gint>(Older - Files.begin()));
              gtk_combo_box_set_active(List("encoding-list"), 1);
              return true;
            })
      .Then("the ANSI line reads right", [&] { return ShownLine("ANSI: ") == std::string("ANSI: ") + kPayment; })
      .Then("the OEM line reads right in OEM",
            [&] {
              gtk_combo_box_set_active(List("encoding-list"), 2);
              // Switching to the OEM page reloads the same file, and now the other line reads
              // right.
              return ShownLine("OEM: ") == std::string("OEM: ") + kPayment;
            })
      .Then("the window closes as its close button does", [&] {
        // This closes the window as its close button does, which ends the host's Call.
        gtk_window_close(FindWindow(kCaption));
        return true;
      });
  RunViewLog(Driver, Script);
}

// What the window's title says to X11 tools: WM_NAME as well as GTK's own
// _NET_WM_NAME.
std::string WmName(GtkWindow* Window) {
  GdkAtom Type = nullptr;
  gint Format = 0;
  gint Length = 0;
  guchar* Data = nullptr;
  // This reads at most 1024 units of the property without deleting it. A window without WM_NAME
  // gives an empty string.
  if (!gdk_property_get(gtk_widget_get_window(GTK_WIDGET(Window)), gdk_atom_intern_static_string("WM_NAME"), GDK_NONE,
                        0, 1024, FALSE, &Type, &Format, &Length, &Data))
    return {};
  // Length is in bytes, so the name is copied exactly and not cut at a zero byte.
  std::string Name(reinterpret_cast<const char*>(Data), static_cast<std::size_t>(Length));
  g_free(Data);
  return Name;
}

// The text of the first line in view.
std::string FirstLineInView(GtkTextView* View) {
  GdkRectangle Visible;
  gtk_text_view_get_visible_rect(View, &Visible);
  GtkTextIter Start;
  // The top of the visible area, in buffer coordinates, picks the line shown first.
  gtk_text_view_get_line_at_y(View, &Start, Visible.y, nullptr);
  GtkTextIter End = Start;
  gtk_text_iter_forward_to_line_end(&End);
  gchar* Text = gtk_text_iter_get_text(&Start, &End);
  std::string Line(Text);
  // The text is copied into Line before the buffer returned by GTK is freed.
  g_free(Text);
  return Line;
}

bool ShowsTheEnd(GtkTextView* View) {
  GtkAdjustment* Scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(View));
  // The 1.0 allows for rounding. For example, with upper 1000, page 200 and value 799.5, the sum
  // 999.5 is at least 999, so the view counts as at the end.
  return gtk_adjustment_get_value(Scroll) + gtk_adjustment_get_page_size(Scroll) >=
         gtk_adjustment_get_upper(Scroll) - 1.0;
}

// A busy day's lines, 10 MB of them.
std::string BusyDay() {
  std::string Day;
  // Lines are added until at least 10 MiB are there, so the last line can go slightly past that.
  // The counter keeps every line different.
  for (int Number = 0; Day.size() < 10 * 1024 * 1024; ++Number)
    Day += "10:15:42.987\tDEBUG\t< PayByPaymentCard: Истина: чек " + std::to_string(Number) +
           ": ОПЛАТА 1500,00 руб. ОДОБРЕНО\r\n";
  return Day;
}

// A person reading the middle of a busy day while the driver goes on writing:
// where they read, the caret, the selection and the focus stay; only once
// they go to the end does the view follow the new lines. A file taken away
// is told in a notice over the text, which stays.
TEST_F(LogViewerWindow, AReaderKeepsTheirPlaceInABusyDayWhileLinesArrive) {
  // The day is written before Open, so the viewer loads the whole of it at the start.
  Write(kNewestDay, BusyDay());
  Component& Driver = Open(u"a_orvextx1c83n");
  struct TPlace {
    double Scroll = 0;
    std::string FirstLine;
    int Caret = 0;
    int Bound = 0;
  } Left;
  double LastUpper = -1;
  // These track when the scroll range last changed, so a step can wait until it stays still.
  gint64 UpperSince = 0;
  const auto Place = [&] {
    GtkTextBuffer* Buffer = gtk_text_view_get_buffer(LogText());
    GtkTextIter Caret;
    GtkTextIter Bound;
    // The two ends come back in ascending order. Caret therefore holds the lower offset and Bound
    // the higher one, whichever end the cursor is at.
    gtk_text_buffer_get_selection_bounds(Buffer, &Caret, &Bound);
    return TPlace{gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(LogText()))),
                  FirstLineInView(LogText()), gtk_text_iter_get_offset(&Caret), gtk_text_iter_get_offset(&Bound)};
  };
  const auto LastLine = [&] {
    const std::string Shown = ShownText(LogText());
    const std::size_t End = Shown.find_last_not_of("\r\n");
    // Example: for "a\r\nbc\r\n", End is 4, the last '\n' before it is at 2, and substr(3, 2)
    // gives "bc". With no '\n' at all, npos + 1 wraps to 0 and the whole line is returned.
    return Shown.substr(Shown.find_last_of('\n', End) + 1, End - Shown.find_last_of('\n', End));
  };
  TWindowScript Script{kCaption};
  Script
      .Then(
          "the window shows with its title for every X11 tool",
          [&] {
            if (FindWindow(kCaption) == nullptr) return false;
            EXPECT_EQ(WmName(FindWindow(kCaption)), kCaption);
            return true;
          },
          10000)
      .Then(
          "the text view has measured every line of the day",
          [&] {
            const double Upper = gtk_adjustment_get_upper(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(LogText())));
            // Lines are measured in the background, so upper keeps growing for a while. Any
            // change, or a buffer that is still empty, restarts the one-second wait.
            if (Upper != LastUpper || gtk_text_buffer_get_char_count(gtk_text_view_get_buffer(LogText())) == 0) {
              LastUpper = Upper;
              UpperSince = g_get_monotonic_time();
              return false;
            }
            // The step counts as done once upper has stayed the same for more than one second.
            return g_get_monotonic_time() - UpperSince > 1000 * 1000;
          },
          120000)
      .Then("the reader scrolls to the middle, selects a line there and moves to the file list",
            [&] {
              GtkAdjustment* Scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(LogText()));
              // This scrolls to half of the scrollable range, which is the range less one page.
              gtk_adjustment_set_value(Scroll,
                                       (gtk_adjustment_get_upper(Scroll) - gtk_adjustment_get_page_size(Scroll)) / 2);
              GdkRectangle Visible;
              gtk_text_view_get_visible_rect(LogText(), &Visible);
              GtkTextIter Start;
              gtk_text_view_get_line_at_y(LogText(), &Start, Visible.y + Visible.height / 2, nullptr);
              GtkTextIter End = Start;
              gtk_text_iter_forward_to_line_end(&End);
              // The selection runs from the line end to its start, so the cursor sits at the line
              // end and the selection is not empty.
              gtk_text_buffer_select_range(gtk_text_view_get_buffer(LogText()), &End, &Start);
              // Moving the focus away checks that the reload does not take it back into the text.
              gtk_widget_grab_focus(Control("file-list"));
              return true;
            })
      .Then("the driver writes three lines",
            [&] {
              // The place is taken in the same step as the writes, so the comparison covers only
              // what the appends changed.
              Left = Place();
              EXPECT_NE(Left.Caret, Left.Bound);
              Write(kNewestDay, "10:16:00.000\tINFO\tfirst\r\n10:16:00.001\tINFO\tsecond\r\n", std::ios::app);
              Write(kNewestDay, "10:16:00.002\tINFO\tthird\r\n", std::ios::app);
              return true;
            })
      .Then(
          "they arrive below, and the reader's place, selection and focus are as they left them",
          [&] {
            // The step waits until the third line is shown. The place is compared only after that.
            if (LastLine() != "10:16:00.002\tINFO\tthird") return false;
            const TPlace Now = Place();
            EXPECT_EQ(Now.Scroll, Left.Scroll);
            EXPECT_EQ(Now.FirstLine, Left.FirstLine);
            EXPECT_EQ(Now.Caret, Left.Caret);
            EXPECT_EQ(Now.Bound, Left.Bound);
            // The list passes its focus on to its own button.
            GtkWidget* Focus = gtk_window_get_focus(FindWindow(kCaption));
            EXPECT_TRUE(Focus == Control("file-list") || gtk_widget_is_ancestor(Focus, Control("file-list")));
            // The view must still be away from the end: new lines below do not scroll a reader who
            // is in the middle.
            EXPECT_FALSE(ShowsTheEnd(LogText()));
            return true;
          },
          5000)
      .ThenScreenshot("LogViewerReadingTheMiddle")
      .Then("the reader scrolls to the end and the driver writes again",
            [&] {
              GtkAdjustment* Scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(LogText()));
              // Scrolling to the very end is what makes the view follow the next line.
              gtk_adjustment_set_value(Scroll, gtk_adjustment_get_upper(Scroll) - gtk_adjustment_get_page_size(Scroll));
              Write(kNewestDay, "10:16:01.000\tINFO\tfollowed\r\n", std::ios::app);
              return true;
            })
      .Then(
          "the view follows the new line",
          [&] { return LastLine() == "10:16:01.000\tINFO\tfollowed" && ShowsTheEnd(LogText()); }, 5000)
      .Then("the day file is taken away",
            [&] {
              // The file is renamed to a name that is not a day file, so under its own name it is
              // gone.
              std::filesystem::rename(Folder / kNewestDay, Folder / "moved.txt");
              return true;
            })
      .Then(
          "a notice says so over the text, which stays",
          [&] {
            // The step waits until the notice is shown. The text must still be at the end with its
            // last line kept.
            if (!gtk_widget_get_visible(Control("log-notice")) || !ShowsTheEnd(LogText())) return false;
            EXPECT_EQ(LastLine(), "10:16:01.000\tINFO\tfollowed");
            return true;
          },
          5000)
      .ThenScreenshot("LogViewerFileGone")
      .Then("the file comes back",
            [&] {
              // The file comes back under its old name, and the next tick can read it again.
              std::filesystem::rename(Folder / "moved.txt", Folder / kNewestDay);
              return true;
            })
      .Then(
          "the notice goes", [&] { return !gtk_widget_get_visible(Control("log-notice")); }, 5000)
      .Then("the window closes", [&] {
        // Closing the window ends the ViewLog call that RunViewLog is waiting on.
        gtk_window_close(FindWindow(kCaption));
        return true;
      });
  RunViewLog(Driver, Script);
}

}  // namespace
}  // namespace hosttest
