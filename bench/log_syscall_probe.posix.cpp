// Writes a number of log lines as the bridge writes them, in a private
// machine-wide folder, for scripts/bench to count the system calls under
// strace: a run of 0 lines and a run of N lines differ by what the lines cost.
//   log_syscall_probe LINES
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "logging/Common.Log.h"

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view LineText = u"< GetInterfaceRevision";
constexpr std::u16string_view LineData = u"Result=3000; Params: []";

int WriteLines(long Count) {
  const fs::path Root = fs::temp_directory_path() / ("orvex-log-syscalls-" + std::to_string(::getpid()));
  fs::remove_all(Root);
  fs::create_directories(Root);
  ::setenv("PROGRAMDATA", Root.c_str(), 1);
  SetLogVendor(u"OrvexBench");
  SetLogComponentName(u"a_orvextx1c83n");
  SetLogMode(TLogMode::lmAll);
  // The banner and the day file's opening are the same in both runs.
  WriteLog(LineText, LineData, TLogLevel::llDebug);
  for (long I = 0; I < Count; ++I) WriteLog(LineText, LineData, TLogLevel::llDebug);
  SetLogMode(TLogMode::lmOff);
  fs::remove_all(Root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char* End = nullptr;
  const long Count = argc == 2 ? std::strtol(argv[1], &End, 10) : -1;
  if (Count < 0 || End == nullptr || *End != '\0') {
    std::cerr << "usage: log_syscall_probe LINES\n";
    return 2;
  }
  try {
    return WriteLines(Count);
  } catch (const std::exception& Failure) {
    std::cerr << "log_syscall_probe: " << Failure.what() << '\n';
  } catch (...) {
    std::cerr << "log_syscall_probe: the lines could not be written\n";
  }
  return 1;
}
