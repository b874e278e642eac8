#include "logging/ufmLog.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "logging/Common.Log.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace {

constexpr std::u16string_view kLogExtension = u".log";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr uint32_t kCodePageByEncoding[] = {kCodePageUtf8, kCodePageCyrillicAnsi, kCodePageCyrillicOem};

char16_t AsciiLower(char16_t C) noexcept { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 32) : C; }

bool LessIgnoringCase(const std::u16string& A, const std::u16string& B) {
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                      [](char16_t X, char16_t Y) { return AsciiLower(X) < AsciiLower(Y); });
}

// Enough of the shown bytes' end to tell that they are still there: a file
// rewritten or replaced between two looks differs in them.
constexpr std::size_t kTailBytes = 64;
// How far past the cut the first line start is looked for.
constexpr std::size_t kLineSearchBytes = 64 * 1024;

bool IsUtf8Continuation(char Byte) noexcept { return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80; }

// The length a UTF-8 lead byte announces; 1 for ASCII and for bytes that lead nothing.
std::size_t Utf8SequenceLength(char Byte) noexcept {
  const auto Lead = static_cast<unsigned char>(Byte);
  if (Lead >= 0xC2 && Lead <= 0xDF) return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF) return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4) return 4;
  return 1;
}

// Where the shown part of a file cut at Bytes' start begins: after the first
// line end, or, in a line longer than the search, at the first whole character.
std::size_t FirstLineStart(std::string_view Bytes, uint32_t CodePage) noexcept {
  const std::size_t LineEnd = Bytes.substr(0, kLineSearchBytes).find('\n');
  if (LineEnd != std::string_view::npos) return LineEnd + 1;
  std::size_t Start = 0;
  if (CodePage == kCodePageUtf8)
    while (Start < Bytes.size() && Start < 3 && IsUtf8Continuation(Bytes[Start])) ++Start;
  return Start;
}

// Bytes of the file from Offset: only the file's own start may carry the mark.
std::u16string DecodeAt(uint64_t Offset, std::string_view Bytes, uint32_t CodePage) {
  return Offset == 0 ? DecodeLogFile(Bytes, CodePage) : FromCodePage(Bytes, CodePage);
}

std::string LastBytes(std::string_view Bytes) {
  return std::string(Bytes.substr(Bytes.size() - std::min(Bytes.size(), kTailBytes)));
}

std::u16string SizeText(uint64_t Bytes) {
  constexpr uint64_t Kilobyte = 1024;
  constexpr uint64_t Megabyte = Kilobyte * Kilobyte;
  if (Bytes < Kilobyte) return IntToText(static_cast<int64_t>(Bytes)) + u" байт";
  if (Bytes < Megabyte) return IntToText(static_cast<int64_t>((Bytes + Kilobyte - 1) / Kilobyte)) + u" КБ";
  const uint64_t Tenths = (Bytes * 10 + Megabyte / 2) / Megabyte;
  return IntToText(static_cast<int64_t>(Tenths / 10)) + u"," + IntToText(static_cast<int64_t>(Tenths % 10)) + u" МБ";
}

std::u16string MissingNotice(std::u16string_view Name) {
  return u"Файла " + std::u16string(Name) +
         u" больше нет: он удалён или переименован. Текст ниже прочитан раньше; он обновится, когда файл появится "
         u"снова.";
}

std::u16string UnreadableNotice(std::u16string_view Reason) {
  return u"Файл сейчас не читается (" + std::u16string(Reason) +
         u"). Текст ниже прочитан раньше; он обновится, когда файл снова можно будет прочитать.";
}

// The wait cursor for a whole reading; put back on every way out.
class TBusy {
public:
  explicit TBusy(os::ILogViewerControls& Controls) : FControls(Controls) { FControls.ShowBusy(true); }
  ~TBusy() {
    try {
      FControls.ShowBusy(false);
    } catch (...) {
      // The cursor stays: nothing worse.
    }
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

private:
  os::ILogViewerControls& FControls;
};

class TOsLogFiles final : public ILogFileOpener {
public:
  std::unique_ptr<os::IReadableFile> Open(const std::u16string& Path) override { return os::OpenSharedFile(Path); }
};

}  // namespace

bool IsLogFileName(std::u16string_view Name) noexcept {
  if (Name.size() < kLogExtension.size()) return false;
  const std::u16string_view Extension = Name.substr(Name.size() - kLogExtension.size());
  return std::equal(Extension.begin(), Extension.end(), kLogExtension.begin(),
                    [](char16_t C, char16_t Lower) { return AsciiLower(C) == Lower; });
}

std::vector<std::u16string> LogFileNamesOf(std::vector<std::u16string> Entries) {
  std::erase_if(Entries, [](const std::u16string& Name) { return !IsLogFileName(Name); });
  // Names equal but for case keep a fixed order between listings.
  std::sort(Entries.begin(), Entries.end(), [](const std::u16string& A, const std::u16string& B) {
    return LessIgnoringCase(A, B) || (!LessIgnoringCase(B, A) && A < B);
  });
  return Entries;
}

namespace {

// "yyyy.mm.dd" before the extension, or nothing.
std::u16string_view DateOfName(std::u16string_view Name) {
  constexpr std::u16string_view Pattern = u"0000.00.00";
  if (!IsLogFileName(Name) || Name.size() < kLogExtension.size() + Pattern.size()) return {};
  const std::u16string_view Date = Name.substr(Name.size() - kLogExtension.size() - Pattern.size(), Pattern.size());
  for (std::size_t At = 0; At < Pattern.size(); ++At) {
    const bool Digit = Date[At] >= u'0' && Date[At] <= u'9';
    if (Pattern[At] == u'0' ? !Digit : Date[At] != u'.') return {};
  }
  return Date;
}

}  // namespace

std::vector<std::u16string> NewestLogFileNames(std::vector<std::u16string> Names, std::size_t Most) {
  if (Names.size() <= Most) return Names;
  std::vector<std::size_t> ByAge(Names.size());
  for (std::size_t At = 0; At < ByAge.size(); ++At) ByAge[At] = At;
  std::stable_sort(ByAge.begin(), ByAge.end(),
                   [&](std::size_t A, std::size_t B) { return DateOfName(Names[A]) > DateOfName(Names[B]); });
  std::vector<bool> Kept(Names.size(), false);
  for (std::size_t At = 0; At < Most; ++At) Kept[ByAge[At]] = true;
  std::vector<std::u16string> Newest;
  Newest.reserve(Most);
  for (std::size_t At = 0; At < Names.size(); ++At)
    if (Kept[At]) Newest.push_back(std::move(Names[At]));
  return Newest;
}

std::u16string OlderFilesEntry(std::size_t LeftOut) {
  return u"… ещё " + IntToText(static_cast<int64_t>(LeftOut)) + u" более старых файлов — в папке логов (кнопка справа)";
}

uint32_t CodePageOfEncoding(int Index) noexcept {
  return Index >= 0 && Index < static_cast<int>(std::size(kCodePageByEncoding)) ? kCodePageByEncoding[Index]
                                                                                : kCodePageUtf8;
}

std::u16string DecodeLogFile(std::string_view Bytes, uint32_t CodePage) {
  if (CodePage == kCodePageUtf8 && Bytes.starts_with(kUtf8ByteOrderMark))
    Bytes.remove_prefix(kUtf8ByteOrderMark.size());
  return FromCodePage(Bytes, CodePage);
}

std::size_t WholeCharacterBytes(std::string_view Bytes, uint32_t CodePage) noexcept {
  if (CodePage != kCodePageUtf8) return Bytes.size();
  for (std::size_t Back = 1; Back <= std::min<std::size_t>(3, Bytes.size()); ++Back) {
    const char Byte = Bytes[Bytes.size() - Back];
    if (IsUtf8Continuation(Byte)) continue;
    return Back < Utf8SequenceLength(Byte) ? Bytes.size() - Back : Bytes.size();
  }
  return Bytes.size();
}

std::u16string NotShownLine(uint64_t Skipped) {
  return u"[Начало файла не показано: " + SizeText(Skipped) +
         u". Окно показывает последние строки; весь файл можно открыть из папки логов кнопкой рядом со списком "
         u"файлов.]\n";
}

ILogFileOpener& SharedLogFiles() noexcept {
  static TOsLogFiles Files;
  return Files;
}

// A failure of any handler is the user's to read, in a message box over the
// window, which stays open.
template <typename TStep>
void TfrmLog::ShowingFailures(os::ILogViewerControls& Controls, TStep&& Step) {
  try {
    Step();
  } catch (...) {
    Controls.ShowError(CurrentExceptionMessage());
  }
}

// At start the newest day is chosen; it is read once the window is on the
// screen.
void TfrmLog::FormCreate(os::ILogViewerControls& Controls) {
  ShowingFailures(Controls, [&] {
    FLogDirectory = GetLogPath(true);
    FillFileList(Controls);
    SelectNewestReadable(Controls);
  });
}

void TfrmLog::FormShow(os::ILogViewerControls& Controls) {
  ShowingFailures(Controls, [&] { LoadSelectedFile(Controls); });
}

void TfrmLog::cbbLogFilesChange(os::ILogViewerControls& Controls) {
  ShowingFailures(Controls, [&] { LoadSelectedFile(Controls); });
}

// The folder is read again each time the list opens; until the user picks an
// entry nothing is selected, and the timer stops following.
void TfrmLog::cbbLogFilesDropDown(os::ILogViewerControls& Controls) {
  ShowingFailures(Controls, [&] { FillFileList(Controls); });
}

void TfrmLog::btnOpenDirClick(os::ILogViewerControls& Controls) {
  ShowingFailures(Controls, [&] { Controls.ExploreFolder(GetLogPath(true)); });
}

// Nothing the timer meets is a message box: a box a second would bury the
// window. What it cannot read is a notice over the text, which stays.
void TfrmLog::tmrCheckFileTimer(os::ILogViewerControls& Controls) {
  try {
    FollowSelectedFile(Controls);
  } catch (...) {
    ShowingFailures(Controls, [&] { ShowLost(Controls, UnreadableNotice(CurrentExceptionMessage())); });
  }
}

// Filling the list drops its selection; a folder of years of days lists the
// newest, under an entry that tells where the others are (choosing it shows
// nothing new). Without a log folder (the window's
// creation failed) there is nothing to list: an empty name would list the
// folder the host runs in. The folder is shared by every local user: whatever
// the log's writer would not trust is listed with the reason, never read.
void TfrmLog::FillFileList(os::ILogViewerControls& Controls) {
  FListed.clear();
  const std::vector<std::u16string> All =
      FLogDirectory.empty() ? std::vector<std::u16string>() : LogFileNamesOf(os::FolderEntryNames(FLogDirectory));
  const std::vector<std::u16string> Names = NewestLogFileNames(All, kListedLogFiles);
  std::vector<std::u16string> Shown;
  Shown.reserve(Names.size() + 1);
  FListed.reserve(Names.size());
  if (Names.size() < All.size()) Shown.push_back(OlderFilesEntry(All.size() - Names.size()));
  for (const std::u16string& Name : Names) {
    const os::TDistrust Distrust = os::SharedFileDistrust(FLogDirectory + Name);
    Shown.push_back(Distrust == os::TDistrust::None ? Name : Name + u" (" + os::UnreadableText(Distrust) + u")");
    FListed.push_back({Name, Distrust, Shown.back()});
  }
  Controls.SetFileNames(Shown);
}

// Something planted under a newer day's name does not hide the real newest day.
void TfrmLog::SelectNewestReadable(os::ILogViewerControls& Controls) {
  const auto Readable = std::find_if(FListed.rbegin(), FListed.rend(),
                                     [](const TListedFile& File) { return File.Distrust == os::TDistrust::None; });
  if (Readable != FListed.rend()) Controls.SelectFileName(Readable->Shown);
}

const TfrmLog::TListedFile* TfrmLog::SelectedFile(const os::ILogViewerControls& Controls) const {
  const std::u16string Shown = Controls.SelectedFileName();
  if (Shown.empty()) return nullptr;
  const auto Found =
      std::find_if(FListed.begin(), FListed.end(), [&](const TListedFile& File) { return File.Shown == Shown; });
  return Found != FListed.end() ? &*Found : nullptr;
}

// The user's choice: read whole and shown from its beginning.
void TfrmLog::LoadSelectedFile(os::ILogViewerControls& Controls) {
  const TListedFile* Listed = SelectedFile(Controls);
  if (Listed == nullptr) return;
  const std::u16string Path = FLogDirectory + Listed->Name;
  if (Listed->Distrust != os::TDistrust::None) os::RaiseUnreadable(Path, Listed->Distrust);
  const std::unique_ptr<os::IReadableFile> File = FFiles.Open(Path);
  if (!File) throw Exception(u"Файла " + Path + u" больше нет: он удалён или переименован");
  LoadWhole(Controls, *File, *Listed, CodePageOfEncoding(Controls.EncodingIndex()));
}

// A line the driver appends costs the reading and decoding of that line only.
// The file is read anew, the caret kept where the user left it, when it is no
// longer the file shown and only appended to: replaced, cut short, back after
// it was gone, or chosen while it could not be read.
void TfrmLog::FollowSelectedFile(os::ILogViewerControls& Controls) {
  const TListedFile* Listed = SelectedFile(Controls);
  if (Listed == nullptr || Listed->Distrust != os::TDistrust::None) return;
  const std::unique_ptr<os::IReadableFile> File = FFiles.Open(FLogDirectory + Listed->Name);
  if (!File) return ShowLost(Controls, MissingNotice(Listed->Name));
  const uint32_t CodePage = CodePageOfEncoding(Controls.EncodingIndex());
  if (IsShown(*Listed, CodePage) && AppendNewBytes(Controls, *File)) return;
  const std::size_t Caret = Controls.CaretPosition();
  LoadWhole(Controls, *File, *Listed, CodePage);
  Controls.RestoreCaret(Caret);
}

bool TfrmLog::IsShown(const TListedFile& File, uint32_t CodePage) const {
  return FShown && !FShown->Lost && FShown->Name == File.Name && FShown->CodePage == CodePage;
}

// A file larger than the window shows is shown from the first line start of
// its last part, under a line saying how much is left out.
void TfrmLog::LoadWhole(os::ILogViewerControls& Controls, const os::IReadableFile& File, const TListedFile& Listed,
                        uint32_t CodePage) {
  const TBusy Busy(Controls);
  TShownFile Shown;
  Shown.Name = Listed.Name;
  Shown.CodePage = CodePage;
  Shown.Identity = File.Identity();
  Shown.Stamp = File.Stamp();
  const uint64_t From = Shown.Stamp.Size > FShownBytes ? Shown.Stamp.Size - FShownBytes : 0;
  const std::string Bytes = File.ReadAt(From, static_cast<std::size_t>(Shown.Stamp.Size - From));
  const std::size_t Skipped = From > 0 ? FirstLineStart(Bytes, CodePage) : 0;
  const std::string_view Kept = std::string_view(Bytes).substr(Skipped);
  const std::string_view Whole = Kept.substr(0, WholeCharacterBytes(Kept, CodePage));
  Shown.Start = From + Skipped;
  Shown.End = Shown.Start + Whole.size();
  Shown.Tail = LastBytes(std::string_view(Bytes).substr(0, Skipped + Whole.size()));
  if (Shown.Start > 0) Shown.Lead = NotShownLine(Shown.Start);
  std::u16string Text = Shown.Lead;
  Text += DecodeAt(Shown.Start, Whole, CodePage);
  Controls.ReplaceText(Text);
  FShown = std::move(Shown);
  ClearNotice(Controls);
}

// False when the file is not the one shown with bytes appended: then it is to
// be read anew. So much appended at once that it would replace the whole
// text is read anew too.
bool TfrmLog::AppendNewBytes(os::ILogViewerControls& Controls, const os::IReadableFile& File) {
  TShownFile& Shown = *FShown;
  const os::TFileStamp Stamp = File.Stamp();
  if (File.Identity() != Shown.Identity || Stamp.Size < Shown.End) return false;
  if (Stamp == Shown.Stamp) return true;
  if (Stamp.Size - Shown.End > FShownBytes) return false;
  const uint64_t TailStart = Shown.End - Shown.Tail.size();
  const std::string Bytes = File.ReadAt(TailStart, static_cast<std::size_t>(Stamp.Size - TailStart));
  if (!std::string_view(Bytes).starts_with(Shown.Tail)) return false;
  const std::string_view Added = std::string_view(Bytes).substr(Shown.Tail.size());
  const std::string_view Whole = Added.substr(0, WholeCharacterBytes(Added, Shown.CodePage));
  Shown.Stamp = Stamp;
  if (Whole.empty()) return true;
  Controls.AppendText(DecodeAt(Shown.End, Whole, Shown.CodePage));
  Shown.End += Whole.size();
  Shown.Tail = LastBytes(std::string_view(Bytes).substr(0, Shown.Tail.size() + Whole.size()));
  if (Shown.End - Shown.Start > FShownBytes + FShownBytes / 4) DropOldestLines(Controls, File);
  return true;
}

// The text grows by what is appended until it holds a quarter more than the
// window shows; then its oldest lines go at once, so that the view is moved
// rarely and the memory stays bounded however long the window is open.
void TfrmLog::DropOldestLines(os::ILogViewerControls& Controls, const os::IReadableFile& File) {
  TShownFile& Shown = *FShown;
  const uint64_t Cut = Shown.End - FShownBytes;
  const std::size_t Reach =
      static_cast<std::size_t>(std::min<uint64_t>(Shown.End, Cut + kLineSearchBytes) - Shown.Start);
  const std::string Bytes = File.ReadAt(Shown.Start, Reach);
  const auto CutAt = static_cast<std::size_t>(Cut - Shown.Start);
  if (Bytes.size() < CutAt) return;
  const std::size_t Dropped = CutAt + FirstLineStart(std::string_view(Bytes).substr(CutAt), Shown.CodePage);
  const std::size_t DroppedUnits =
      Shown.Lead.size() + DecodeAt(Shown.Start, std::string_view(Bytes).substr(0, Dropped), Shown.CodePage).size();
  Shown.Start += Dropped;
  Shown.Lead = NotShownLine(Shown.Start);
  Controls.ReplaceTextStart(DroppedUnits, Shown.Lead);
}

void TfrmLog::ShowLost(os::ILogViewerControls& Controls, std::u16string_view Notice) {
  if (FShown) FShown->Lost = true;
  if (Notice == FNotice) return;
  FNotice = Notice;
  Controls.ShowNotice(FNotice);
}

void TfrmLog::ClearNotice(os::ILogViewerControls& Controls) {
  if (FNotice.empty()) return;
  FNotice.clear();
  Controls.ShowNotice(FNotice);
}
