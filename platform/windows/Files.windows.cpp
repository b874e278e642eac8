/*
 * Reads files on Windows while other processes keep appending to them. It can list a folder's
 * entries, give a file's stamp from its folder entry, read a whole file up to a byte limit, or
 * open a shared file for later reads at offsets. Every open shares reading, writing and deleting.
 * OpenSharedFile goes through OpenJudged, which refuses links, folders and non-disk files once by
 * path and again on the open handle, then passes the raw handle to TSharedFile, which owns and
 * closes it. A missing entry gives an empty result; other failures raise through RaiseLastOsError.
 */
#include "platform/Files.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/Exception.h"
#include "platform/Os.h"
#include "platform/Text.h"
#include "platform/windows/FileHandle.windows.h"

namespace os {

namespace {

// Name[2] is read only when Name[1] is '.', so a one-character name is never read past its
// terminator.
bool IsDotOrDotDot(const wchar_t* Name) {
  return Name[0] == L'.' && (Name[1] == L'\0' || (Name[1] == L'.' && Name[2] == L'\0'));
}

// For example "C:\Logs" becomes "C:\Logs\", while "C:\Logs\" or "D:/" stays as given; an empty
// folder becomes "\".
std::u16string WithSeparator(const std::u16string& Folder) {
  return !Folder.empty() && (Folder.back() == u'\\' || Folder.back() == u'/') ? Folder : Folder + u'\\';
}

// Sharing reading, writing and deleting: the driver's own appends go on.
TFileHandle OpenForReading(const std::u16string& Path, DWORD FlagsAndAttributes) {
  return TFileHandle(::CreateFileW(ToWide(Path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FlagsAndAttributes, nullptr));
}

// Reads 64 KiB chunks until ReadFile reports zero bytes. CheckReadLimit sees the size so far and
// each new chunk before that chunk is appended.
std::string ReadAll(const TFileHandle& File, const std::u16string& Path, std::size_t MaxBytes) {
  std::string Bytes;
  char Chunk[64 * 1024];
  for (;;) {
    DWORD Read = 0;
    if (!::ReadFile(File.Get(), Chunk, sizeof Chunk, &Read, nullptr)) RaiseLastOsError(ReadFailureText(Path));
    if (Read == 0) return Bytes;
    CheckReadLimit(Path, Bytes.size(), Read, MaxBytes);
    Bytes.append(Chunk, Read);
  }
}

// A link (a reparse point of any kind) or a folder is not a file to read.
TDistrust DistrustOf(DWORD Attributes) {
  if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TDistrust::SymbolicLink;
  if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TDistrust::NotRegularFile;
  return TDistrust::None;
}

// For example High 1 and Low 5 give 4294967301.
uint64_t Combined(DWORD High, DWORD Low) { return (static_cast<uint64_t>(High) << 32) | Low; }

}  // namespace

std::vector<std::u16string> FolderEntryNames(const std::u16string& Folder) {
  WIN32_FIND_DATAW Entry{};
  TFindHandle Find(::FindFirstFileW(ToWide(WithSeparator(Folder) + u"*.*").c_str(), &Entry));
  std::vector<std::u16string> Names;
  if (!Find.IsOpen()) {
    // An empty folder on some file systems answers "no file" rather than "." and "..".
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return Names;
    RaiseLastOsError(u"Cannot list the folder " + Folder);
  }
  // The first entry came from FindFirstFileW, so it is handled before the next one is asked for.
  do {
    if (!IsDotOrDotDot(Entry.cFileName)) Names.push_back(FromWide(Entry.cFileName));
  } while (::FindNextFileW(Find.Get(), &Entry));
  // If FindNextFileW stops with any other error, the listing ended early, and the names gathered
  // so far are dropped by the raise.
  if (::GetLastError() != ERROR_NO_MORE_FILES) RaiseLastOsError(u"Cannot list the folder " + Folder);
  return Names;
}

std::optional<TFileStamp> FileStamp(const std::u16string& Path) {
  // Read from the folder entry: opening the file could collide with a writer.
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  // An entry that is missing or cannot be queried gives nullopt rather than raising.
  if (!::GetFileAttributesExW(ToWide(Path).c_str(), GetFileExInfoStandard, &Data)) return std::nullopt;
  return TFileStamp{
      static_cast<int64_t>(Combined(Data.ftLastWriteTime.dwHighDateTime, Data.ftLastWriteTime.dwLowDateTime)),
      Combined(Data.nFileSizeHigh, Data.nFileSizeLow)};
}

std::string ReadWholeFile(const std::u16string& Path, std::size_t MaxBytes) {
  const TFileHandle File = OpenForReading(Path, FILE_ATTRIBUTE_NORMAL);
  if (!File.IsOpen()) RaiseLastOsError(ReadFailureText(Path));
  // A pipe or device opens like a file, so it is refused here before anything is read.
  if (::GetFileType(File.Get()) != FILE_TYPE_DISK) throw Exception(ReadFailureText(Path) + u": not a regular file");
  return ReadAll(File, Path, MaxBytes);
}

TDistrust SharedFileDistrust(const std::u16string& Path) {
  const DWORD Attributes = ::GetFileAttributesW(ToWide(Path).c_str());
  // Attributes that cannot be read count as no distrust. OpenJudged then lets the open itself
  // report the entry as missing or failing.
  return Attributes == INVALID_FILE_ATTRIBUTES ? TDistrust::None : DistrustOf(Attributes);
}

namespace {

BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE File, const std::u16string& Path) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!::GetFileInformationByHandle(File, &Info)) RaiseLastOsError(ReadFailureText(Path));
  return Info;
}

bool IsMissing(DWORD Error) { return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND; }

// The link itself is opened, never its target, and judged again once open.
// An unopened handle when there is no such entry.
HANDLE OpenJudged(const std::u16string& Path) {
  // This check is by path. The check after opening is by handle, so an entry swapped in between
  // the two is still caught.
  const TDistrust Entry = SharedFileDistrust(Path);
  if (Entry != TDistrust::None) RaiseUnreadable(Path, Entry);
  TFileHandle File(::CreateFileW(ToWide(Path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // File holds INVALID_HANDLE_VALUE here, so its destructor closes nothing.
  if (!File.IsOpen() && IsMissing(::GetLastError())) return INVALID_HANDLE_VALUE;
  if (!File.IsOpen()) RaiseLastOsError(ReadFailureText(Path));
  TDistrust Opened = DistrustOf(InformationOf(File.Get(), Path).dwFileAttributes);
  if (Opened == TDistrust::None && ::GetFileType(File.Get()) != FILE_TYPE_DISK) Opened = TDistrust::NotRegularFile;
  if (Opened != TDistrust::None) RaiseUnreadable(Path, Opened);
  // Release passes ownership to the caller. Without it, the handle would be closed when File goes
  // out of scope.
  return File.Release();
}

class TSharedFile final : public IReadableFile {
public:
  TSharedFile(HANDLE File, std::u16string Path) : FFile(File), FPath(std::move(Path)) {}

  // The volume's serial number and the file index together name the file, whatever path reached
  // it.
  TFileIdentity Identity() const override {
    const BY_HANDLE_FILE_INFORMATION Info = InformationOf(FFile.Get(), FPath);
    return {Info.dwVolumeSerialNumber, Combined(Info.nFileIndexHigh, Info.nFileIndexLow)};
  }

  TFileStamp Stamp() const override {
    const BY_HANDLE_FILE_INFORMATION Info = InformationOf(FFile.Get(), FPath);
    return {static_cast<int64_t>(Combined(Info.ftLastWriteTime.dwHighDateTime, Info.ftLastWriteTime.dwLowDateTime)),
            Combined(Info.nFileSizeHigh, Info.nFileSizeLow)};
  }

  // Each piece names its own offset, so a read does not depend on where earlier reads stopped. For
  // example, asking for 3 MiB at offset 0 of a 2.5 MiB file reads 1 MiB, 1 MiB and 0.5 MiB; the
  // next read meets the end of the file, and the result is shrunk to 2.5 MiB.
  std::string ReadAt(uint64_t Offset, std::size_t Count) const override {
    std::string Bytes(Count, '\0');
    std::size_t Done = 0;
    while (Done < Count) {
      OVERLAPPED At{};
      const uint64_t Position = Offset + Done;
      // Splits the 64-bit position into the low and high 32 bits that OVERLAPPED takes.
      At.Offset = static_cast<DWORD>(Position);
      At.OffsetHigh = static_cast<DWORD>(Position >> 32);
      const DWORD Piece = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 20));
      DWORD Read = 0;
      if (!::ReadFile(FFile.Get(), Bytes.data() + Done, Piece, &Read, &At)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        RaiseLastOsError(ReadFailureText(FPath));
      }
      if (Read == 0) break;
      Done += Read;
    }
    Bytes.resize(Done);
    return Bytes;
  }

private:
  TFileHandle FFile;
  std::u16string FPath;
};

}  // namespace

std::unique_ptr<IReadableFile> OpenSharedFile(const std::u16string& Path) {
  const HANDLE File = OpenJudged(Path);
  // A missing file gives null; any other failure has already raised.
  if (File == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<TSharedFile>(File, Path);
}

}  // namespace os
