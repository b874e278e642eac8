// The log viewer's text on Windows at a shop's day size, measured as the
// window does it: the window on a display (under Wine on a virtual one), the
// text view given 16 MB of driver lines and then lines one at a time. Prints
// a Markdown table: for each step the wall time until the text is drawn and
// the process's CPU time; for a line appended the median wall time of 200 and
// their CPU time shared out.
//   viewer_probe
// (preset win64-bench; docs/benchmarks.md says how to run it under Wine).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "logging/ufmLog.h"
#include "platform/LogViewerWindow.h"
#include "platform/Text.h"
#include "platform/windows/LogTextView.windows.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kRepeats = 200;

std::u16string Padded(int Value, std::size_t Width) {
  const std::u16string Text = IntToText(Value);
  return std::u16string(Text.size() < Width ? Width - Text.size() : 0, u'0') + Text;
}

// A call and its answer as the driver writes them on a busy day; every 40th
// answer carries a data dump wider than the window.
std::u16string DriverLines(int Number) {
  const std::u16string Time = u"2026.12.11 10:" + Padded(Number / 60 % 60, 2) + u":" + Padded(Number % 60, 2);
  std::u16string Lines = Time + u".123\tDEBUG\t> PayByPaymentCard: (\"" + IntToText(Number) +
                         u"\", 1500.00, \"220000******0004\", \"\", \"\", \"\")\r\n" + Time +
                         u".987\tDEBUG\t< PayByPaymentCard: Истина: чек " + IntToText(Number) +
                         u": ОПЛАТА 1500,00 руб. ОДОБРЕНО код авторизации 123456";
  if (Number % 40 == 0)
    for (int Tag = 0; Tag < 60; ++Tag) Lines += u" 9F 02";
  return Lines + u"\r\n";
}

// Driver lines up to the bytes the window shows of a day file (in UTF-8, as
// the file holds them).
std::u16string DayText(std::size_t Bytes, int& Lines) {
  std::u16string Text;
  std::size_t Utf8Bytes = 0;
  for (Lines = 0; Utf8Bytes < Bytes; ++Lines) {
    const std::u16string Added = DriverLines(Lines);
    Utf8Bytes += ToUtf8(Added).size();
    Text += Added;
  }
  Lines *= 2;
  return Text;
}

// The process's CPU time: a thread's is counted in 10 ms ticks under Wine.
double CpuMilliseconds() {
  FILETIME Created{}, Exited{}, Kernel{}, User{};
  ::GetProcessTimes(::GetCurrentProcess(), &Created, &Exited, &Kernel, &User);
  const auto Ticks = [](FILETIME Time) { return (uint64_t{Time.dwHighDateTime} << 32) | Time.dwLowDateTime; };
  return static_cast<double>(Ticks(Kernel) + Ticks(User)) / 1e4;
}

struct TCost {
  double WallMs;
  double CpuMs;
};

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  return Values[Values.size() / 2];
}

class TProbe final : public os::ILogViewerHandlers {
public:
  void FormCreate(os::ILogViewerControls&) override {}
  void FormShow(os::ILogViewerControls& Controls) override {
    FWindow = ::FindWindowW(nullptr, L"Просмотр лога");
    FText = ::FindWindowExW(FWindow, nullptr, os::win::TLogTextView::ClassName, nullptr);
    int Lines = 0;
    const std::u16string Day = DayText(kShownLogBytes, Lines);
    std::printf("| step (%d lines, %zu UTF-16 units) | wall time to drawn, ms | CPU time, ms | target |\n", Lines,
                Day.size());
    std::printf("|---|---|---|---|\n");
    Report("ReplaceText of the 16 MB day", Measure([&] { Controls.ReplaceText(Day); }), "shown within 500 ms");
    ::SendMessageW(FText, EM_LINESCROLL, 0, Lines / 2);
    Report("nothing changed: the measuring's own cost", Repeated([] {}), "");
    Report("one line appended, the view in the middle", AppendLines(Controls, Lines), "CPU well under 5 ms");
    ::SendMessageW(FText, WM_VSCROLL, SB_BOTTOM, 0);
    Report("one line appended, the view following the end", AppendLines(Controls, Lines), "CPU well under 5 ms");
    ::SendMessageW(FText, EM_LINESCROLL, 0, -Lines / 2);
    Report("ReplaceTextStart dropping the first 4 MB",
           Measure([&] { Controls.ReplaceTextStart(Day.size() / 4, NotShownLine(4 * 1024 * 1024)); }), "");
    ::PostMessageW(FWindow, WM_CLOSE, 0, 0);
  }
  void cbbLogFilesChange(os::ILogViewerControls&) override {}
  void cbbLogFilesDropDown(os::ILogViewerControls&) override {}
  void btnOpenDirClick(os::ILogViewerControls&) override {}
  void tmrCheckFileTimer(os::ILogViewerControls&) override {}

private:
  // The step, the text's drawing and the display's answer that it is drawn.
  TCost Measure(const std::function<void()>& Step) const {
    const TClock::time_point Start = TClock::now();
    const double CpuBefore = CpuMilliseconds();
    Step();
    ::UpdateWindow(FText);
    HDC Screen = ::GetDC(nullptr);
    RECT Place{};
    ::GetWindowRect(FText, &Place);
    ::GetPixel(Screen, Place.left + 10, Place.top + 10);
    ::ReleaseDC(nullptr, Screen);
    return {std::chrono::duration<double, std::milli>(TClock::now() - Start).count(), CpuMilliseconds() - CpuBefore};
  }

  // The median wall time of many, and their CPU time shared out: one step
  // takes less than the CPU clock's tick.
  TCost Repeated(const std::function<void()>& Step) const {
    std::vector<double> Walls;
    const double CpuBefore = CpuMilliseconds();
    for (int Time = 0; Time < kRepeats; ++Time) Walls.push_back(Measure(Step).WallMs);
    return {Median(Walls), (CpuMilliseconds() - CpuBefore) / kRepeats};
  }

  TCost AppendLines(os::ILogViewerControls& Controls, int& Lines) const {
    int Number = Lines / 2;
    const TCost Cost = Repeated([&] {
      const std::u16string Added = DriverLines(Number++);
      Controls.AppendText(Added.substr(0, Added.find(u'\n') + 1));
    });
    Lines += kRepeats;
    return Cost;
  }

  static void Report(const char* Step, TCost Cost, const char* Target) {
    std::printf("| %s | %.2f | %.2f | %s |\n", Step, Cost.WallMs, Cost.CpuMs, Target);
    std::fflush(stdout);
  }

  HWND FWindow = nullptr;
  HWND FText = nullptr;
};

}  // namespace

int main() {
  TProbe Probe;
  os::ShowLogViewerWindow(Probe);
  return 0;
}
