// The log viewer at a shop's log sizes, measured as a user meets it: the
// window on a display, a day file of 1, 10 and 100 MB (real driver lines) or a
// folder of 5,000 day files, lines appended while it is open. Each case runs
// in a process of its own, so that its memory is its own:
//   viewer_probe            prints the Markdown table of every case
//   viewer_probe --case C   one case (empty, 1, 10, 100, folder) as key=value
// Times are wall times from the call that opens the window; a line's cost is
// the process's CPU time from the append to the end of the redraw it causes.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "logging/Common.Log.h"
#include "logging/ufmLog.h"
#include "platform/LogViewerWindow.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Must equal the viewer window's title exactly: FindWindow picks the visible toplevel by this
// string and returns null if none matches.
constexpr const char* kCaption = "Просмотр лога";
// Number of single-line appends each case times; line_cpu_ms is the median of this many CPU costs,
// so with 20 it is the value at index 10 after sorting.
constexpr int kAppendedLines = 20;
// Day files made for the folder case, one per consecutive calendar day, each holding one call and
// its answer.
constexpr int kFolderFiles = 5000;

double MillisecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// CPU time of the whole process, all threads together, in milliseconds: tv_sec 2 and tv_nsec
// 500000 give 2000.5.
double ProcessCpuMilliseconds() {
  timespec Now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) * 1e3 + static_cast<double>(Now.tv_nsec) / 1e6;
}

// Resident set size in kilobytes from the VmRSS line; stol skips the spaces after the
// six-character key and stops at the unit. Gives -1 if no such line is read.
long ResidentKilobytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.starts_with("VmRSS:")) return std::stol(Line.substr(6));
  return -1;
}

// Lines as the driver writes them on a busy day: calls, answers, receipts.
std::string DriverLines(int From, int Count) {
  // Each Number yields two CRLF-terminated lines, a call and its answer; the seconds field is
  // Number modulo 60, zero-padded, so 7 and 67 both print ":07".
  std::ostringstream Lines;
  for (int Number = From; Number < From + Count; ++Number) {
    const int Second = Number % 60;
    Lines << "2026.12.11 10:15:" << (Second < 10 ? "0" : "") << Second << ".123\tDEBUG\t> PayByPaymentCard: (\""
          << Number << "\", 1500.00, \"220000******0004\", \"\", \"\", \"\")\r\n"
          << "2026.12.11 10:15:" << (Second < 10 ? "0" : "") << Second
          << ".987\tDEBUG\t< PayByPaymentCard: Истина: чек " << Number
          << ": ОПЛАТА 1500,00 руб. ОДОБРЕНО код авторизации 123456\r\n";
  }
  return Lines.str();
}

void WriteDayFile(const fs::path& File, uint64_t Bytes) {
  std::ofstream Out(File, std::ios::binary);
  // A block of 2000 numbered pairs is repeated until Bytes is reached, the last copy cut short, so
  // the file may end mid-line before the closing CRLF; Bytes 0 writes only that CRLF.
  const std::string Block = DriverLines(0, 2000);
  for (uint64_t Written = 0; Written < Bytes; Written += Block.size())
    Out.write(Block.data(), static_cast<std::streamsize>(std::min<uint64_t>(Block.size(), Bytes - Written)));
  Out << "\r\n";
}

GtkWindow* FindWindow() {
  GList* Windows = gtk_window_list_toplevels();
  GtkWindow* Found = nullptr;
  for (GList* Item = Windows; Item != nullptr && Found == nullptr; Item = Item->next) {
    auto* Window = GTK_WINDOW(Item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(Window)) && g_strcmp0(gtk_window_get_title(Window), kCaption) == 0)
      Found = Window;
  }
  g_list_free(Windows);
  return Found;
}

// Depth-first search by widget name, Root checked first; it stops at the first match and does not
// descend into widgets that are not containers.
GtkWidget* FindNamed(GtkWidget* Root, const char* Name) {
  if (g_strcmp0(gtk_widget_get_name(Root), Name) == 0) return Root;
  if (!GTK_IS_CONTAINER(Root)) return nullptr;
  GList* Children = gtk_container_get_children(GTK_CONTAINER(Root));
  GtkWidget* Found = nullptr;
  for (GList* Child = Children; Child != nullptr && Found == nullptr; Child = Child->next)
    Found = FindNamed(GTK_WIDGET(Child->data), Name);
  g_list_free(Children);
  return Found;
}

// Runs Then once the loop has drawn what is pending: after the frame clock's
// own sources, which run before an idle of default priority.
void AfterRedraw(std::function<void()> Then) {
  // The heap copy belongs to the idle source: its destroy notify deletes it when the source is
  // removed, which G_SOURCE_REMOVE does after the single run.
  auto* Call = new std::function<void()>(std::move(Then));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer Data) {
        // Blocks until the display server has handled every request sent so far, so what was just
        // drawn has reached it before Then reads a clock.
        gdk_display_sync(gdk_display_get_default());
        (*static_cast<std::function<void()>*>(Data))();
        return G_SOURCE_REMOVE;
      },
      Call, [](gpointer Data) { delete static_cast<std::function<void()>*>(Data); });
}

// The window's logic with the probe's stopwatch around it. The probe plays
// the timer itself, right after each append, instead of waiting a second.
class TProbe final : public os::ILogViewerHandlers {
public:
  TProbe(fs::path DayFile, bool OpenList) : FDayFile(std::move(DayFile)), FOpenList(OpenList) {}

  void FormCreate(os::ILogViewerControls& Controls) override { FForm.FormCreate(Controls); }
  void FormShow(os::ILogViewerControls& Controls) override {
    // Stamped on entry, before the form's own show handler runs, so window_ms stops at the showing
    // of the window.
    Figures["window_ms"] = MillisecondsSince(FOpened);
    FForm.FormShow(Controls);
    FControls = &Controls;
    GtkWidget* Text = FindNamed(GTK_WIDGET(FindWindow()), "log-text");
    // Connected after the default handler, so text_ms is taken once the text view has drawn; the
    // handler disconnects itself so only the first draw counts.
    FTextDrawn = g_signal_connect_after(Text, "draw", G_CALLBACK(&OnTextDrawn), this);
    // The text view goes on measuring the lines below the screen in the
    // background; the figures after it are taken once it is done.
    AfterRedraw([this] {
      Figures["settled_ms"] = MillisecondsSince(FOpened);
      Figures["rss_kb"] = static_cast<double>(ResidentKilobytes());
      // The order is fixed: settled figures, the list if asked, then kAppendedLines appends, then
      // Finish.
      FOpenList ? OpenTheList() : AppendLine();
    });
  }
  void cbbLogFilesChange(os::ILogViewerControls& Controls) override { FForm.cbbLogFilesChange(Controls); }
  void cbbLogFilesDropDown(os::ILogViewerControls& Controls) override { FForm.cbbLogFilesDropDown(Controls); }
  void btnOpenDirClick(os::ILogViewerControls& Controls) override { FForm.btnOpenDirClick(Controls); }
  // Left empty so the viewer's own timer adds no checks; AppendLine calls the form's check itself
  // right after each append.
  void tmrCheckFileTimer(os::ILogViewerControls&) override {}

  void Open() {
    // Every *_ms figure except list_ms counts from this moment, before the window is asked for.
    FOpened = TClock::now();
    os::ShowLogViewerWindow(*this);
  }

  std::map<std::string, double> Figures;

private:
  static gboolean OnTextDrawn(GtkWidget* Text, cairo_t*, gpointer Self) {
    auto* Probe = static_cast<TProbe*>(Self);
    Probe->Figures["text_ms"] = MillisecondsSince(Probe->FOpened);
    g_signal_handler_disconnect(Text, Probe->FTextDrawn);
    return FALSE;
  }

  void AppendLine() {
    // Each next append is scheduled only after the previous redraw, so the appends never overlap.
    if (FLineCosts.size() == kAppendedLines) return Finish();
    // Taken before the write, so the append to the file, the form's check and the redraw it causes
    // are all counted.
    const double Before = ProcessCpuMilliseconds();
    // The temporary stream is destroyed at the end of this statement, flushing and closing the
    // file before the form checks it.
    std::ofstream(FDayFile, std::ios::binary | std::ios::app) << DriverLines(static_cast<int>(FLineCosts.size()), 1);
    FForm.tmrCheckFileTimer(*FControls);
    AfterRedraw([this, Before] {
      FLineCosts.push_back(ProcessCpuMilliseconds() - Before);
      AppendLine();
    });
  }

  void OpenTheList() {
    GtkComboBox* List = GTK_COMBO_BOX(FindNamed(GTK_WIDGET(FindWindow()), "file-list"));
    const TClock::time_point Start = TClock::now();
    gtk_combo_box_popup(List);
    AfterRedraw([this, List, Start] {
      Figures["list_ms"] = MillisecondsSince(Start);
      // Closed again before the appends so the popup does not stay over the text being redrawn.
      gtk_combo_box_popdown(List);
      AppendLine();
    });
  }

  void Finish() {
    std::sort(FLineCosts.begin(), FLineCosts.end());
    // The upper of the two middle values when the count is even.
    Figures["line_cpu_ms"] = FLineCosts[FLineCosts.size() / 2];
    // Read before the window closes, while the text and the appended lines are still held.
    Figures["rss_after_kb"] = static_cast<double>(ResidentKilobytes());
    gtk_window_close(FindWindow());
  }

  TfrmLog FForm;
  fs::path FDayFile;
  bool FOpenList;
  os::ILogViewerControls* FControls = nullptr;
  TClock::time_point FOpened;
  std::vector<double> FLineCosts;
  gulong FTextDrawn = 0;
};

int RunCase(const std::string& Case) {
  // mkdtemp replaces the six X's in place, so Scratch then names the new folder; if it cannot be
  // made the case exits with 2.
  char Scratch[] = "/tmp/viewer-probe-XXXXXX";
  if (::mkdtemp(Scratch) == nullptr) return 2;
  ::setenv("PROGRAMDATA", Scratch, 1);
  const fs::path Folder(ToUtf8(GetLogPath(true)));
  const fs::path DayFile = Folder / "a_orvextx1c83n_2026.12.11.log";
  const bool IsFolder = Case == "folder";
  if (IsFolder) {
    std::tm Day{};
    Day.tm_year = 2013 - 1900;
    Day.tm_mday = 1;
    // mktime normalises the growing tm_mday into later months and years, so each of the
    // kFolderFiles files gets a distinct day in its name.
    for (int File = 0; File < kFolderFiles; ++File, ++Day.tm_mday) {
      std::mktime(&Day);
      char Name[64];
      std::strftime(Name, sizeof Name, "a_orvextx1c83n_%Y.%m.%d.log", &Day);
      std::ofstream(Folder / Name) << DriverLines(File, 1);
    }
  }
  // "empty" and "folder" write no driver lines; any other case is read as megabytes, "10" giving
  // 10485760 bytes, and a non-number makes stoull throw.
  const uint64_t Megabytes = Case == "empty" || IsFolder ? 0 : std::stoull(Case);
  WriteDayFile(IsFolder ? Folder / "a_orvextx1c83n_2026.12.11.log" : DayFile, Megabytes * 1024 * 1024);

  gtk_init(nullptr, nullptr);
  TProbe Probe(DayFile, IsFolder);
  Probe.Open();
  // The smaller of the file and kShownLogBytes; PrintTable divides the extra memory by it.
  std::cout << "shown_bytes=" << std::min<uint64_t>(fs::file_size(DayFile), kShownLogBytes) << "\n";
  for (const auto& [Name, Value] : Probe.Figures) std::cout << Name << "=" << Value << "\n";
  fs::remove_all(Scratch);
  return 0;
}

std::map<std::string, double> RunChild(const std::string& Self, const std::string& Case) {
  // Single quotes keep a path with spaces as one word for the shell popen starts.
  const std::string Command = "'" + Self + "' --case " + Case;
  std::map<std::string, double> Figures;
  FILE* Child = ::popen(Command.c_str(), "r");
  if (Child == nullptr) return Figures;
  char Line[256];
  while (std::fgets(Line, sizeof Line, Child) != nullptr) {
    const std::string Text(Line);
    const auto Equals = Text.find('=');
    if (Equals != std::string::npos) Figures[Text.substr(0, Equals)] = std::stod(Text.substr(Equals + 1));
  }
  // A child that exits non-zero yields an empty map, which PrintTable reports as a failed case.
  if (::pclose(Child) != 0) Figures.clear();
  return Figures;
}

std::string Figure(const std::map<std::string, double>& Figures, const char* Name, int Decimals = 0) {
  const auto Found = Figures.find(Name);
  if (Found == Figures.end()) return "–";
  std::ostringstream Text;
  Text.setf(std::ios::fixed);
  Text.precision(Decimals);
  Text << Found->second;
  return Text.str();
}

// Rounds to the nearest megabyte: 1536 kilobytes is 1.5, plus 0.5 truncates to 2.
std::string Megabytes(double Kilobytes) { return std::to_string(static_cast<long>(Kilobytes / 1024 + 0.5)); }

int PrintTable(const std::string& Self) {
  const std::map<std::string, double> Empty = RunChild(Self, "empty");
  if (Empty.empty()) {
    std::cerr << "viewer_probe: the window could not be shown (is a display set?)\n";
    return 1;
  }
  // The larger of the empty case's two readings stands for the toolkit and empty window alone;
  // every other case subtracts it.
  const double ToolkitKb = std::max(Empty.at("rss_kb"), Empty.at("rss_after_kb"));
  std::cout << "| day log | window shown, ms | text shown, ms (target ≤ 500) | every line measured, ms | CPU per "
               "appended line, ms "
               "(target ≤ 5 at 100 MB) | RSS while open, MB | RSS after "
            << kAppendedLines << " lines, MB | RSS beyond the empty window / shown text (target ≤ 3) |\n"
            << "|---|---|---|---|---|---|---|---|\n";
  std::cout << "| empty (the toolkit's own) | " << Figure(Empty, "window_ms") << " | " << Figure(Empty, "text_ms")
            << " | " << Figure(Empty, "settled_ms") << " | " << Figure(Empty, "line_cpu_ms", 2) << " | "
            << Megabytes(ToolkitKb) << " | – | – |\n";
  int Failures = 0;
  for (const char* Case : {"1", "10", "100", "folder"}) {
    const std::map<std::string, double> Figures = RunChild(Self, Case);
    if (Figures.empty()) {
      std::cout << "| " << Case << " | failed |\n";
      ++Failures;
      continue;
    }
    const bool IsFolder = std::string(Case) == "folder";
    const double Beyond = std::max(Figures.at("rss_kb"), Figures.at("rss_after_kb")) - ToolkitKb;
    std::ostringstream Ratio;
    Ratio.setf(std::ios::fixed);
    Ratio.precision(2);
    // Extra kilobytes times 1024 over the shown bytes; the floor of 1 keeps an empty file from
    // dividing by zero. 3072 KB beyond at 1 MB shown gives 3.00.
    Ratio << Beyond * 1024 / std::max(1.0, Figures.at("shown_bytes"));
    if (IsFolder) Ratio.str("–");
    const std::string Name = IsFolder ? std::to_string(kFolderFiles) + " day files (list opened in " +
                                            Figure(Figures, "list_ms") + " ms, target ≤ 1000 with the window)"
                                      : std::string(Case) + " MB";
    // The folder's day is a line long; its first drawing waits behind the list's popup.
    std::cout << "| " << Name << " | " << Figure(Figures, "window_ms") << " | "
              << (IsFolder ? "–" : Figure(Figures, "text_ms")) << " | " << Figure(Figures, "settled_ms") << " | "
              << Figure(Figures, "line_cpu_ms", 2) << " | " << Megabytes(Figures.at("rss_kb")) << " | "
              << Megabytes(Figures.at("rss_after_kb")) << " | " << Ratio.str() << " |\n";
  }
  return Failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--case") return RunCase(argv[2]);
  // Each case re-runs this executable, found through /proc/self/exe, with --case, so every case
  // starts in a fresh process.
  return PrintTable(fs::read_symlink("/proc/self/exe").string());
}
