/*
 * Reads folders and files through POSIX calls: folder listings, a file's modification stamp, a
 * whole file read up to a limit, and a file object that stays open and reads at given offsets.
 * Every file is opened as a non-blocking, close-on-exec descriptor held by TFileDescriptor. Every
 * read failure is raised through RaiseLastOsError, with the path's failure text. OpenSharedFile
 * goes through OpenJudged, which checks the entry with lstat before opening it with O_NOFOLLOW and
 * checks the opened descriptor again with fstat. TSharedFile therefore only ever wraps a
 * descriptor that passed both checks.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/Exception.h"
#include "platform/Os.h"
#include "platform/Text.h"
#include "platform/posix/FileDescriptor.posix.h"

namespace os {

namespace {

// Deleter for unique_ptr, so the directory stream is closed on every way out of FolderEntryNames,
// a raise in the middle of the listing included.
struct TDirCloser {
  void operator()(DIR* Dir) const noexcept { ::closedir(Dir); }
};

// Looks at no more than three bytes: "." and ".." match, while ".hidden" and "..x" fail the second
// or third test and are listed.
bool IsDotOrDotDot(const char* Name) {
  return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

// Non-blocking: a FIFO planted under a file's name must not hang the caller.
TFileDescriptor OpenForReading(const std::u16string& Path, int ExtraFlags) {
  // The caller tells a failed open by IsOpen and reads errno right after it; ExtraFlags is how
  // OpenJudged adds O_NOFOLLOW.
  return TFileDescriptor(::open(ToUtf8(Path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | ExtraFlags));
}

struct stat StatusOf(const TFileDescriptor& File, const std::u16string& Path) {
  struct stat Info {};
  if (::fstat(File.Get(), &Info) != 0) RaiseLastOsError(ReadFailureText(Path));
  return Info;
}

std::string ReadAll(const TFileDescriptor& File, const std::u16string& Path, std::size_t MaxBytes) {
  std::string Bytes;
  // Reads 64 KiB at a time into a stack buffer, and the string grows by what each read returned.
  char Chunk[64 * 1024];
  for (;;) {
    const ssize_t Read = ::read(File.Get(), Chunk, sizeof Chunk);
    // A read cut short by a signal is retried. Zero bytes is the end of the file and returns what
    // was gathered, so an empty file gives an empty string.
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) RaiseLastOsError(ReadFailureText(Path));
    if (Read == 0) return Bytes;
    // The limit is checked against the bytes already held plus this chunk before the chunk is
    // appended.
    CheckReadLimit(Path, Bytes.size(), static_cast<std::size_t>(Read), MaxBytes);
    Bytes.append(Chunk, static_cast<std::size_t>(Read));
  }
}

TFileStamp StampOf(const struct stat& Info) {
  constexpr int64_t NanosecondsPerSecond = 1'000'000'000;
  // Nanoseconds since the epoch: a time of 2 s and 500 ns gives 2'000'000'500, paired with the
  // size in bytes.
  return TFileStamp{static_cast<int64_t>(Info.st_mtim.tv_sec) * NanosecondsPerSecond + Info.st_mtim.tv_nsec,
                    static_cast<uint64_t>(Info.st_size)};
}

}  // namespace

std::vector<std::u16string> FolderEntryNames(const std::u16string& Folder) {
  std::unique_ptr<DIR, TDirCloser> Dir(::opendir(ToUtf8(Folder).c_str()));
  if (!Dir) RaiseLastOsError(u"Cannot list the folder " + Folder);
  std::vector<std::u16string> Names;
  // readdir answers null both at the end and on failure. errno is zeroed before each call, so a
  // non-zero errno after the loop means the listing failed.
  errno = 0;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    if (!IsDotOrDotDot(Entry->d_name)) Names.push_back(FromUtf8(Entry->d_name));
    errno = 0;
  }
  if (errno != 0) RaiseLastOsError(u"Cannot list the folder " + Folder);
  return Names;
}

std::optional<TFileStamp> FileStamp(const std::u16string& Path) {
  struct stat Info {};
  // lstat stamps a symbolic link itself, not its target. No entry, or any other failure, gives
  // nullopt rather than a raise.
  if (::lstat(ToUtf8(Path).c_str(), &Info) != 0) return std::nullopt;
  return StampOf(Info);
}

std::string ReadWholeFile(const std::u16string& Path, std::size_t MaxBytes) {
  const TFileDescriptor File = OpenForReading(Path, 0);
  if (!File.IsOpen()) RaiseLastOsError(ReadFailureText(Path));
  // A directory, a FIFO or a device is refused before any read.
  if (!S_ISREG(StatusOf(File, Path).st_mode)) throw Exception(ReadFailureText(Path) + u": not a regular file");
  return ReadAll(File, Path, MaxBytes);
}

TDistrust SharedFileDistrust(const std::u16string& Path) {
  struct stat Info {};
  // An entry that lstat cannot reach counts as no distrust; OpenJudged then meets the missing file
  // at open.
  if (::lstat(ToUtf8(Path).c_str(), &Info) != 0) return TDistrust::None;
  return SharedFileDistrust(Info);
}

namespace {

// Judged twice: on the entry, so that nothing it refuses is ever opened (the
// open of a device may itself act), and on what was opened, which is what is
// read even if the entry was swapped in between. A closed descriptor when
// there is no such entry.
TFileDescriptor OpenJudged(const std::u16string& Path) {
  const TDistrust Entry = SharedFileDistrust(Path);
  if (Entry != TDistrust::None) RaiseUnreadable(Path, Entry);
  TFileDescriptor File = OpenForReading(Path, O_NOFOLLOW);
  // errno is read straight after the failed open. A missing file is no error here: the closed
  // descriptor goes back to OpenSharedFile.
  if (!File.IsOpen() && errno == ENOENT) return File;
  // With O_NOFOLLOW, open fails with ELOOP on a symbolic link; that failure is reported as the
  // link distrust.
  if (!File.IsOpen() && errno == ELOOP) RaiseUnreadable(Path, TDistrust::SymbolicLink);
  if (!File.IsOpen()) RaiseLastOsError(ReadFailureText(Path));
  const TDistrust Opened = SharedFileDistrust(StatusOf(File, Path));
  if (Opened != TDistrust::None) RaiseUnreadable(Path, Opened);
  return File;
}

class TSharedFile final : public IReadableFile {
public:
  TSharedFile(TFileDescriptor File, std::u16string Path) : FFile(std::move(File)), FPath(std::move(Path)) {}

  TFileIdentity Identity() const override {
    // Device and inode of the open descriptor, not of the path: a rename keeps them, and a new
    // file put under the name does not change them.
    const struct stat Info = StatusOf(FFile, FPath);
    return {static_cast<uint64_t>(Info.st_dev), static_cast<uint64_t>(Info.st_ino)};
  }

  TFileStamp Stamp() const override { return StampOf(StatusOf(FFile, FPath)); }

  std::string ReadAt(uint64_t Offset, std::size_t Count) const override {
    // pread reads at absolute offsets and leaves the descriptor's own position alone. A short read
    // at the end of the file trims the string: Count 100 with 40 bytes left returns 40 bytes.
    std::string Bytes(Count, '\0');
    std::size_t Done = 0;
    while (Done < Count) {
      const ssize_t Read = ::pread(FFile.Get(), Bytes.data() + Done, Count - Done, static_cast<off_t>(Offset + Done));
      if (Read < 0 && errno == EINTR) continue;
      if (Read < 0) RaiseLastOsError(ReadFailureText(FPath));
      if (Read == 0) break;
      Done += static_cast<std::size_t>(Read);
    }
    Bytes.resize(Done);
    return Bytes;
  }

private:
  TFileDescriptor FFile;
  std::u16string FPath;
};

}  // namespace

std::unique_ptr<IReadableFile> OpenSharedFile(const std::u16string& Path) {
  TFileDescriptor File = OpenJudged(Path);
  // A missing file gives null. Every other refusal raises from OpenJudged.
  if (!File.IsOpen()) return nullptr;
  return std::make_unique<TSharedFile>(std::move(File), Path);
}

}  // namespace os
