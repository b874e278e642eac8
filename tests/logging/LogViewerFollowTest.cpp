// How the log viewer follows a day file the driver keeps appending to, seen
// through a file-reading seam that counts every byte read: an appended line
// costs that line, whatever the file's size; anything else reads it anew.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "LogTestSupport.h"
#include "RecordingControls.h"
#include "logging/ufmLog.h"
#include "platform/Text.h"

namespace logtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TCountingFile final : public os::IReadableFile {
public:
  TCountingFile(std::unique_ptr<os::IReadableFile> File, uint64_t& BytesRead)
      : FFile(std::move(File)), FBytesRead(BytesRead) {}
  os::TFileIdentity Identity() const override { return FFile->Identity(); }
  os::TFileStamp Stamp() const override { return FFile->Stamp(); }
  std::string ReadAt(uint64_t Offset, std::size_t Count) const override {
    std::string Bytes = FFile->ReadAt(Offset, Count);
    FBytesRead += Bytes.size();
    return Bytes;
  }

private:
  std::unique_ptr<os::IReadableFile> FFile;
  uint64_t& FBytesRead;
};

// The real shared-folder reading, every byte counted.
class TCountingFiles final : public ILogFileOpener {
public:
  std::unique_ptr<os::IReadableFile> Open(const std::u16string& Path) override {
    std::unique_ptr<os::IReadableFile> File = SharedLogFiles().Open(Path);
    if (!File) return nullptr;
    return std::make_unique<TCountingFile>(std::move(File), BytesRead);
  }
  uint64_t BytesRead = 0;
};

void Append(const fs::path& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary | std::ios::app) << Bytes;
}

void Rewrite(const fs::path& File, const std::string& Bytes) {
  std::ofstream(File, std::ios::binary | std::ios::trunc) << Bytes;
}

// A line as the driver writes it, 100 bytes with its line end.
std::string DriverLine(int Number) {
  std::string Line = "2025.07.07 20:35:08.123\tDEBUG\t> PayByPaymentCard: " + std::to_string(Number);
  Line.resize(98, '.');
  return Line + "\r\n";
}

class LogViewerFollow : public LogTest {
protected:
  void SetUp() override {
    LogTest::SetUp();
    fs::create_directories(LogFolder());
  }

  void Open() {
    Form->FormCreate(Controls);
    Form->FormShow(Controls);
  }

  // Bytes read and loads made by one tick.
  std::pair<uint64_t, int> Tick() {
    const uint64_t Read = Files.BytesRead;
    const int Loads = Controls.Loads;
    Form->tmrCheckFileTimer(Controls);
    return {Files.BytesRead - Read, Controls.Loads - Loads};
  }

  void ShowAtMost(std::size_t Bytes) { Form = std::make_unique<TfrmLog>(Files, Bytes); }

  TCountingFiles Files;
  std::unique_ptr<TfrmLog> Form = std::make_unique<TfrmLog>(Files);
  TRecordingControls Controls;
};

TEST_F(LogViewerFollow, ALineAppendedToAHundredMegabyteDayIsReadAndDecodedAlone) {
  {
    std::string Block;
    for (int Line = 0; Line < 10'000; ++Line) Block += DriverLine(Line);
    std::ofstream Day(LogFile(), std::ios::binary);
    for (int Megabyte = 0; Megabyte < 100; ++Megabyte) Day << Block;
  }
  Open();
  EXPECT_LE(Files.BytesRead, kShownLogBytes) << "the first load reads only the part shown";
  // 100,000,000 bytes less the 16 MiB shown cut a line after its 84th byte.
  const std::u16string Lead = NotShownLine(83'222'800);
  ASSERT_EQ(Controls.Text.substr(0, Lead.size()), Lead);
  EXPECT_EQ(ToUtf8(Controls.Text.substr(Lead.size(), 50)), DriverLine(2'228).substr(0, 50));

  const std::string Added = DriverLine(1'000'001);
  Append(LogFile(), Added);
  const auto [Read, Loads] = Tick();
  EXPECT_EQ(Loads, 0);
  EXPECT_LE(Read, Added.size() + 64) << "the new line and the few bytes that tell the file is the same";
  EXPECT_THAT(Controls.Appended, ElementsAre(FromUtf8(Added)));
  EXPECT_EQ(Tick(), std::make_pair(uint64_t{0}, 0)) << "an unchanged file is not read";
}

// Whatever is not the shown file with lines appended is read anew, the caret
// kept where the user left it.
TEST_F(LogViewerFollow, AReplacedCutOrRewrittenFileIsReadAnewWithTheCaretKept) {
  struct TCase {
    const char* Name;
    void (*Change)(const fs::path& Day);
    const char16_t* Shown;
  };
  const TCase Cases[] = {
      {"replaced by a new file under the same name",
       [](const fs::path& Day) {
         fs::remove(Day);
         Rewrite(Day, "a new file, longer than the first one\r\n");
       },
       u"a new file, longer than the first one\r\n"},
      {"cut short", [](const fs::path& Day) { fs::resize_file(Day, 6); }, u"first "},
      {"rewritten in place, then grown",
       [](const fs::path& Day) {
         std::fstream File(Day, std::ios::binary | std::ios::in | std::ios::out);
         File.seekp(-3, std::ios::end);
         File << "ENE\r\nand more\r\n";
       },
       u"first linENE\r\nand more\r\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Rewrite(LogFile(), "first line\r\n");
    Form = std::make_unique<TfrmLog>(Files);
    Controls = TRecordingControls();
    Open();
    Controls.Caret = 3;
    Case.Change(LogFile());
    EXPECT_EQ(Tick().second, 1);
    EXPECT_EQ(Controls.Text, Case.Shown);
    EXPECT_THAT(Controls.Appended, IsEmpty());
    EXPECT_EQ(Controls.Caret, 3u);
  }
}

TEST_F(LogViewerFollow, ACharacterSplitBetweenTwoWritesIsShownWholeOnceItsLastByteCame) {
  Rewrite(LogFile(), "Ло\xD0");  // "Лог" without the last byte of "г"
  Open();
  EXPECT_EQ(Controls.Text, u"Ло");
  Append(LogFile(), "\xB3\n");
  Tick();
  EXPECT_EQ(Controls.Text, u"Лог\n");
  EXPECT_THAT(Controls.Appended, ElementsAre(u"г\n"));
}

TEST_F(LogViewerFollow, ALargeFileIsShownFromTheFirstLineStartOfItsLastPartUnderALineSayingWhatIsLeftOut) {
  ShowAtMost(250);
  std::string Day;
  for (int Line = 0; Line < 10; ++Line) Day += DriverLine(Line);
  Rewrite(LogFile(), Day);
  Open();
  // The last 250 bytes start in line 7: lines 8 and 9 are shown whole.
  EXPECT_EQ(Controls.Text, NotShownLine(800) + FromUtf8(DriverLine(8) + DriverLine(9)));
  EXPECT_EQ(Controls.Caret, 0u);
}

// The text grows with the file up to a quarter more than is shown, then loses
// its oldest lines at once: the memory stays bounded however long the window
// stays open, and the view is rarely touched.
TEST_F(LogViewerFollow, FollowingDropsTheOldestLinesOnceTheTextOutgrowsTheShownPart) {
  ShowAtMost(250);
  Rewrite(LogFile(), DriverLine(0) + DriverLine(1));
  Open();
  Append(LogFile(), DriverLine(2));
  Tick();
  EXPECT_EQ(Controls.Text, FromUtf8(DriverLine(0) + DriverLine(1) + DriverLine(2)));
  Controls.Caret = Controls.Text.size() - 1;
  Append(LogFile(), DriverLine(3));
  EXPECT_EQ(Tick().second, 0);
  EXPECT_EQ(Controls.Text, NotShownLine(200) + FromUtf8(DriverLine(2) + DriverLine(3)));
  EXPECT_EQ(Controls.Caret, Controls.Text.size() - 1 - FromUtf8(DriverLine(3)).size()) << "on the same character";
}

TEST_F(LogViewerFollow, AFileThatIsGoneIsANoticeOverTheKeptTextAndIsShownAgainWhenItIsBack) {
  Rewrite(LogFile(), "the day so far\r\n");
  Open();
  fs::remove(LogFile());
  Tick();
  EXPECT_THAT(Controls.Notice, Mentions(u"удалён или переименован"));
  EXPECT_EQ(Controls.Text, u"the day so far\r\n");
  EXPECT_THAT(Controls.Errors, IsEmpty());

  Rewrite(LogFile(), "the day anew\r\n");
  EXPECT_EQ(Tick().second, 1);
  EXPECT_EQ(Controls.Text, u"the day anew\r\n");
  EXPECT_EQ(Controls.Notice, u"");
}

TEST_F(LogViewerFollow, EveryWholeReadingShowsTheWaitCursorAndPutsItBack) {
  Rewrite(LogFile(), "day\r\n");
  Open();
  Append(LogFile(), "more\r\n");
  Tick();
  EXPECT_THAT(Controls.BusyShown, ElementsAre(true, false)) << "an appended line is no wait";
  fs::remove(LogFile());
  Form->cbbLogFilesChange(Controls);
  EXPECT_THAT(Controls.BusyShown, ElementsAre(true, false)) << "a file not there is not waited for";
}

}  // namespace
}  // namespace logtest
