#pragma once
// The log viewer's logic: which day files the folder holds, which one is shown
// and read in which encoding, and how the text follows the file as the driver
// appends to it. It knows no toolkit: the window (platform/LogViewerWindow.h)
// shows what it decides and reports what the user does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/LogViewerWindow.h"

// How the viewer opens day files: the shared folder's judged reading
// (os::OpenSharedFile), unless a test counts what is read.
class ILogFileOpener {
public:
  virtual ~ILogFileOpener() = default;
  // Nothing when there is no such file; raises an Exception for one that
  // cannot or must not be read.
  virtual std::unique_ptr<os::IReadableFile> Open(const std::u16string& Path) = 0;
};
ILogFileOpener& SharedLogFiles() noexcept;

// The most of a day file the window shows: its last part, from a line start.
// A busy shop's day runs to tens of megabytes; the text views of both toolkits
// take this much in a fraction of a second and stay responsive.
inline constexpr std::size_t kShownLogBytes = std::size_t{16} * 1024 * 1024;

class TfrmLog final : public os::ILogViewerHandlers {
public:
  explicit TfrmLog(ILogFileOpener& Files = SharedLogFiles(), std::size_t ShownBytes = kShownLogBytes) noexcept
      : FFiles(Files), FShownBytes(ShownBytes) {}

  void FormCreate(os::ILogViewerControls& Controls) override;
  void FormShow(os::ILogViewerControls& Controls) override;
  void cbbLogFilesChange(os::ILogViewerControls& Controls) override;
  void cbbLogFilesDropDown(os::ILogViewerControls& Controls) override;
  void btnOpenDirClick(os::ILogViewerControls& Controls) override;
  void tmrCheckFileTimer(os::ILogViewerControls& Controls) override;

private:
  // A day file as the list shows it: one the viewer will not read (a link, a
  // device, another user's file planted in the shared folder) says why.
  struct TListedFile {
    std::u16string Name;
    os::TDistrust Distrust = os::TDistrust::None;
    std::u16string Shown;
  };

  // What the text shows of which file: the bytes [Start, End) decoded, under
  // a first line telling what was left out when Start is not 0. Tail holds the
  // last bytes before End, which must still be there for the file to be the
  // one shown and only appended to.
  struct TShownFile {
    std::u16string Name;
    uint32_t CodePage = 0;
    os::TFileIdentity Identity;
    os::TFileStamp Stamp;
    uint64_t Start = 0;
    uint64_t End = 0;
    std::string Tail;
    std::u16string Lead;  // the first line saying what is not shown; empty when nothing is left out
    bool Lost = false;    // the file was gone or unreadable at the last look
  };

  void FillFileList(os::ILogViewerControls& Controls);
  void SelectNewestReadable(os::ILogViewerControls& Controls);
  const TListedFile* SelectedFile(const os::ILogViewerControls& Controls) const;
  void LoadSelectedFile(os::ILogViewerControls& Controls);
  void FollowSelectedFile(os::ILogViewerControls& Controls);
  bool IsShown(const TListedFile& File, uint32_t CodePage) const;
  void LoadWhole(os::ILogViewerControls& Controls, const os::IReadableFile& File, const TListedFile& Listed,
                 uint32_t CodePage);
  bool AppendNewBytes(os::ILogViewerControls& Controls, const os::IReadableFile& File);
  void DropOldestLines(os::ILogViewerControls& Controls, const os::IReadableFile& File);
  void ShowLost(os::ILogViewerControls& Controls, std::u16string_view Notice);
  void ClearNotice(os::ILogViewerControls& Controls);
  template <typename TStep>
  void ShowingFailures(os::ILogViewerControls& Controls, TStep&& Step);

  ILogFileOpener& FFiles;
  std::size_t FShownBytes;
  std::u16string FLogDirectory;      // ends with the path separator
  std::vector<TListedFile> FListed;  // what the list shows, in its order
  std::optional<TShownFile> FShown;
  std::u16string FNotice;  // the notice on screen
};

// A day file as the list takes it: the extension ".log" in any letter case.
bool IsLogFileName(std::u16string_view Name) noexcept;
// The folder's entries the list shows, sorted without regard to letter case, so
// that one component's newest day comes last.
std::vector<std::u16string> LogFileNamesOf(std::vector<std::u16string> Entries);
// The most day files the list holds: a drop-down list lays out every entry
// each time it opens, and thousands take seconds. More than a year of days of
// one component; the older files are in the folder the folder button opens.
inline constexpr std::size_t kListedLogFiles = 400;
// The Most newest of the names (by the date the log writer puts before the
// extension, "yyyy.mm.dd"; a name without one counts as older than any), kept
// in their order.
std::vector<std::u16string> NewestLogFileNames(std::vector<std::u16string> Names, std::size_t Most);
// The list's first entry when older files are left out of it.
std::u16string OlderFilesEntry(std::size_t LeftOut);
// The code page of the encoding list's position: 0 UTF-8, 1 ANSI (1251), 2 OEM
// (866); UTF-8 when nothing is chosen.
uint32_t CodePageOfEncoding(int Index) noexcept;
// A day file's bytes read in that code page; a byte-order mark of that same
// encoding at the start is skipped, any other bytes are decoded as they are.
std::u16string DecodeLogFile(std::string_view Bytes, uint32_t CodePage);
// How many of the bytes end in whole characters of the code page: in UTF-8 a
// character still being written (its first bytes only) is left for the next
// read. Anything that can never be whole is counted and decoded as it is.
std::size_t WholeCharacterBytes(std::string_view Bytes, uint32_t CodePage) noexcept;
// The first line of a day file shown without its first Skipped bytes.
std::u16string NotShownLine(uint64_t Skipped);
