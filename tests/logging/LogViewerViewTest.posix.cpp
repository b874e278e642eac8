// The GTK view of the log viewer on a real window, under a handler that
// records what reaches it: the controls the logic fills, positions across
// characters that GTK counts differently, and which user actions report which
// event (and that the logic's own changes report none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowScript.posix.h"
#include "platform/LogViewerWindow.h"
#include "platform/Text.h"

namespace {

using namespace windowtest;

// The caption is also how every step finds the window, and later how it checks that the window is
// gone.
constexpr const char* kCaption = "Просмотр лога";

// Each event the view raises is appended to Events in order. FormCreate fills the controls the way
// the logic would, so the test can check how the view shows them.
class TRecordingHandlers final : public os::ILogViewerHandlers {
public:
  void FormCreate(os::ILogViewerControls& Controls) override {
    Events.push_back("FormCreate");
    // The second name has a character outside the basic plane, so the list has to carry it through
    // unchanged.
    Controls.SetFileNames({u"a_2026.12.08.log", u"b😀.log"});
    Controls.SelectFileName(u"b😀.log");
    // A character outside the basic plane is two units here and one character in GTK.
    Controls.ReplaceText(u"x😀y\r\nz");
    // Here "x" is unit 0 and the pair is units 1 and 2. Unit 3 sits before "y", which GTK counts
    // as character 2.
    Controls.RestoreCaret(3);
  }
  void FormShow(os::ILogViewerControls&) override { Events.push_back("FormShow"); }
  void cbbLogFilesChange(os::ILogViewerControls& Controls) override {
    Events.push_back("Change");
    EncodingSeen = Controls.EncodingIndex();
    // The encoding and file are read while the event is handled, so the test sees the control
    // state that came with each Change.
    FileSeen = Controls.SelectedFileName();
  }
  void cbbLogFilesDropDown(os::ILogViewerControls&) override { Events.push_back("DropDown"); }
  // The error box is modal: the handler goes on only once the user closed it.
  void btnOpenDirClick(os::ILogViewerControls& Controls) override {
    Events.push_back("OpenDir");
    // "ErrorClosed" can be pushed only once ShowError has returned, so it marks the moment the
    // user closed the box.
    Controls.ShowError(u"Папка логов недоступна");
    Events.push_back("ErrorClosed");
  }
  void tmrCheckFileTimer(os::ILogViewerControls& Controls) override {
    ++Ticks;
    // The caret is read back in UTF-16 units, so after the conversion at 529 it should come back
    // as 3.
    CaretSeen = Controls.CaretPosition();
  }

  std::vector<std::string> Events;
  int Ticks = 0;
  // Starting at -2 tells "never reported" apart from any index the view can report, -1 included.
  int EncodingSeen = -2;
  std::u16string FileSeen;
  std::size_t CaretSeen = 0;
};

class LogViewerView : public ::testing::Test {
protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display (DISPLAY and WAYLAND_DISPLAY unset): the window cannot be shown";
  }

  // Each call looks the window up again by caption, so these work only while the window exists.
  GtkWidget* Control(const char* Name) { return FindNamed(GTK_WIDGET(FindWindow(kCaption)), Name); }
  GtkComboBox* List(const char* Name) { return GTK_COMBO_BOX(Control(Name)); }
  GtkTextView* LogText() { return GTK_TEXT_VIEW(Control("log-text")); }

  TRecordingHandlers Handlers;
  TWindowScript Script{kCaption};
  int TicksWithBoxOpen = 0;
  // Set when the box is first seen, so the next step can wait a fixed time with the box open.
  gint64 BoxSeen = 0;
};

// The steps run from inside the window's loop. A step that returns false is tried again, so it
// waits for its condition.
TEST_F(LogViewerView, ShowsWhatTheLogicFillsAndReportsOnlyTheUsersActions) {
  Script.Then("the window shows", [&] { return FindWindow(kCaption) != nullptr; })
      .Then("the controls hold what FormCreate put there, and nothing reported it",
            [&] {
              EXPECT_EQ(EntriesOf(List("file-list")), (std::vector<std::string>{"a_2026.12.08.log", "b😀.log"}));
              EXPECT_EQ(ActiveEntry(List("file-list")), "b😀.log");
              EXPECT_EQ(EntriesOf(List("encoding-list")), (std::vector<std::string>{"UTF-8", "ANSI", "OEM"}));
              EXPECT_EQ(ActiveEntry(List("encoding-list")), "UTF-8");
              EXPECT_EQ(ShownText(LogText()), "x😀y\r\nz");
              EXPECT_EQ(CaretOffset(LogText()), 2) << "unit 3 is after the pair: character 2";
              EXPECT_FALSE(gtk_text_view_get_editable(LogText()));
              EXPECT_NE(Control("open-folder"), nullptr);
              // Only FormCreate and FormShow: filling the lists, text and caret from the logic
              // raised no Change.
              EXPECT_EQ(Handlers.Events, (std::vector<std::string>{"FormCreate", "FormShow"}));
              return true;
            })
      .Then("the timer ticks and reads the caret in units",
            [&] {
              // The step waits for the first tick before checking what the view reported as the
              // caret.
              if (Handlers.Ticks == 0) return false;
              EXPECT_EQ(Handlers.CaretSeen, 3u);
              return true;
            })
      .Then("picking an encoding reports a change",
            [&] {
              // Changing the active entry from code counts as a user's pick. The handler runs
              // before the call returns, so Events.back() can be checked right away.
              gtk_combo_box_set_active(List("encoding-list"), 2);
              EXPECT_EQ(Handlers.Events.back(), "Change");
              EXPECT_EQ(Handlers.EncodingSeen, 2);
              EXPECT_EQ(Handlers.FileSeen, u"b😀.log");
              return true;
            })
      .Then("picking a file reports a change",
            [&] {
              gtk_combo_box_set_active(List("file-list"), 0);
              EXPECT_EQ(Handlers.Events.back(), "Change");
              EXPECT_EQ(Handlers.FileSeen, u"a_2026.12.08.log");
              return true;
            })
      .ThenScreenshot("LogViewerView")
      .Then("the folder button reports a click",
            [&] {
              // Clicked from a source of its own: the error box's loop runs inside the click.
              g_idle_add(
                  [](gpointer Button) {
                    // Running the click from an idle source lets the modal box's nested loop run
                    // inside that source. The script's later steps can then still run while the
                    // box is up.
                    gtk_button_clicked(GTK_BUTTON(Button));
                    return G_SOURCE_REMOVE;
                  },
                  Control("open-folder"));
              return true;
            })
      .Then("the error box shows the message over the window",
            [&] {
              GtkWindow* Box = FindWindow("Ошибка");
              if (Box == nullptr) return false;
              // The box must belong to the log window and block it, not float free.
              EXPECT_EQ(gtk_window_get_transient_for(Box), FindWindow(kCaption));
              EXPECT_TRUE(gtk_window_get_modal(Box));
              gchar* Message = nullptr;
              // The message text comes back as a copy, which is freed below.
              g_object_get(Box, "text", &Message, nullptr);
              EXPECT_STREQ(Message, "Папка логов недоступна");
              g_free(Message);
              EXPECT_EQ(Handlers.Events.back(), "OpenDir");
              // The tick count is taken when the box is first seen, so any later tick would show
              // as a difference.
              TicksWithBoxOpen = Handlers.Ticks;
              BoxSeen = g_get_monotonic_time();
              return true;
            })
      .Then("no tick reaches the logic while its error box is open, which then closes",
            [&] {
              // The step waits 1.5 seconds with the box open. The count must not have moved,
              // because no timer event reaches the logic while ShowError blocks. The box is then
              // answered as if OK was pressed.
              if (g_get_monotonic_time() - BoxSeen < 1500 * 1000) return false;
              EXPECT_EQ(Handlers.Ticks, TicksWithBoxOpen);
              gtk_dialog_response(GTK_DIALOG(FindWindow("Ошибка")), GTK_RESPONSE_OK);
              return true;
            })
      .Then("the handler goes on once the box is closed",
            [&] { return Handlers.Events.back() == "ErrorClosed" && FindWindow("Ошибка") == nullptr; })
      .Then("opening the file list reports it",
            [&] {
              // Opening the popup from code must raise DropDown. The step is retried until it has
              // arrived.
              gtk_combo_box_popup(List("file-list"));
              return Handlers.Events.back() == "DropDown";
            })
      .Then("the window closes", [&] {
        // The popup is closed first, then the window, as its close button would.
        gtk_combo_box_popdown(List("file-list"));
        gtk_window_close(FindWindow(kCaption));
        return true;
      });
  // Start comes before ShowLogViewerWindow, which runs the window's loop and returns only once the
  // window is closed. The checks below therefore see the finished script.
  Script.Start();
  os::ShowLogViewerWindow(Handlers);
  EXPECT_TRUE(Script.Finished());
  EXPECT_EQ(FindWindow(kCaption), nullptr) << "the window is gone once the call returns";
}

// A second window after the first: nothing of the first (its timer, its
// signals) reaches the handlers of the second, which closes by Escape.
TEST_F(LogViewerView, OpensAgainAndClosesByEscape) {
  for (int Round = 0; Round < 2; ++Round) {
    // Each round gets new handlers and a new script, so anything the first window still delivered
    // would land in handlers that are no longer checked.
    TRecordingHandlers Fresh;
    TWindowScript Escape{kCaption};
    Escape.Then("the window shows", [&] { return FindWindow(kCaption) != nullptr; }).Then("Escape closes it", [&] {
      GdkEvent* Key = gdk_event_new(GDK_KEY_PRESS);
      // The extra reference is needed because freeing the event releases the window it holds.
      Key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(FindWindow(kCaption)))));
      Key->key.keyval = GDK_KEY_Escape;
      // The default seat's keyboard is given as the device, as a real key press would carry one.
      gdk_event_set_device(Key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(Key);
      gdk_event_free(Key);
      return true;
    });
    Escape.Start();
    os::ShowLogViewerWindow(Fresh);
    EXPECT_TRUE(Escape.Finished()) << "round " << Round;
    // The second window's handlers also get FormCreate as their first event.
    EXPECT_EQ(Fresh.Events.front(), "FormCreate");
  }
}

}  // namespace
