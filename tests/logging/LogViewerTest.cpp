// The log viewer's logic against controls that only record: the file list,
// the day shown, the encodings, reloading with the caret kept, and failures
// that become message boxes while the window stays open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "RecordingControls.h"
#include "logging/ufmLog.h"
#include "platform/Text.h"

namespace logtest {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Truncating means each call leaves the file holding exactly Bytes, and binary mode keeps "\r\n"
// and raw single-byte sequences as written. The stream closes when the function returns, so the
// bytes are on disk before the next event is raised.
void WriteBytes(const fs::path& File, const std::string& Bytes) {
  std::ofstream Out(File, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

// Opening with app puts every write after the current end. The timer tests need the file to grow
// this way, so that it counts as the same file with lines added.
void AppendBytes(const fs::path& File, const std::string& Bytes) {
  std::ofstream Out(File, std::ios::binary | std::ios::app);
  Out << Bytes;
}

// ---------------------------------------------------------------------------
TEST(LogViewerNames, OnlyTheLogExtensionInAnyCaseIsListed) {
  struct TCase {
    std::u16string Name;
    bool Listed;
  };
  // The rows pin the rule down. A name is listed exactly when it ends in ".log", compared without
  // regard to case, so even a bare ".log" counts. Anything after it (".bak", "x"), a name without
  // the dot, or an empty name is not listed.
  const TCase Cases[] = {{u"a_orvextx1c83n_2025.07.07.log", true},
                         {u"OLD.LOG", true},
                         {u"mixed.LoG", true},
                         {u".log", true},
                         {u"notes.txt", false},
                         {u"a.log.bak", false},
                         {u"log", false},
                         {u"a.logx", false},
                         {u"", false}};
  // The name is streamed with each failure so that the failing row can be told apart.
  for (const TCase& Case : Cases) EXPECT_EQ(IsLogFileName(Case.Name), Case.Listed) << ToUtf8(Case.Name);
}

TEST(LogViewerNames, SortedWithoutRegardToCaseSoTheNewestDayOfAComponentComesLast) {
  // "a.txt" is dropped, and the rest are ordered by a case-insensitive comparison. "b_" and "B_"
  // names of one component therefore interleave by the date in the name, and the latest one ends
  // up last in that component's run.
  EXPECT_THAT(
      LogFileNamesOf({u"b_2025.07.08.log", u"B_2025.07.07.LOG", u"a.txt", u"A_2025.07.09.log", u"b_2025.07.06.log"}),
      ElementsAre(u"A_2025.07.09.log", u"b_2025.07.06.log", u"B_2025.07.07.LOG", u"b_2025.07.08.log"));
}

TEST(LogViewerNames, OnlyTheNewestDaysAreKeptInTheirOrderAndNamesWithoutADateCountAsOldest) {
  const std::vector<std::u16string> Names = {u"a_2025.07.06.log", u"a_2025.07.09.log", u"B_2025.07.07.LOG",
                                             u"b_2025.07.08.log", u"notes.log",        u"x_2025.7.10.log"};
  // With a limit of three, the three latest dates are kept, but in their input order, not by date.
  // The name with no date and the one whose month lacks its leading zero both count as oldest.
  EXPECT_THAT(NewestLogFileNames(Names, 3), ElementsAre(u"a_2025.07.09.log", u"B_2025.07.07.LOG", u"b_2025.07.08.log"));
  // With five kept, the undated "notes.log" stays and the name with the one-digit month is the one
  // left out.
  EXPECT_THAT(NewestLogFileNames(Names, 5), ElementsAre(u"a_2025.07.06.log", u"a_2025.07.09.log", u"B_2025.07.07.LOG",
                                                        u"b_2025.07.08.log", u"notes.log"));
  // When the limit equals the number of names, the list comes back unchanged, order included.
  EXPECT_EQ(NewestLogFileNames(Names, 6), Names);
}

TEST(LogViewerEncodings, EachListPositionReadsItsCodePageAndOnlyItsOwnByteOrderMarkIsSkipped) {
  struct TCase {
    const char* Name;
    int Encoding;
    std::string Bytes;
    std::u16string Text;
  };
  // Index 0 is UTF-8, 1 and 2 are the two single-byte code pages, and -1 (nothing chosen) falls
  // back to UTF-8. The UTF-8 byte-order mark is dropped only under UTF-8. Under index 1 the same
  // three bytes become three ordinary characters. A malformed byte becomes U+FFFD instead of
  // failing the read.
  const TCase Cases[] = {
      {"utf-8", 0, "\xD0\x9B\xD0\xBE\xD0\xB3", u"Лог"},
      {"utf-8 after its byte-order mark", 0, "\xEF\xBB\xBF\xD0\x9B\xD0\xBE\xD0\xB3", u"Лог"},
      {"nothing chosen reads utf-8", -1, "\xEF\xBB\xBF\xD0\x9B", u"Л"},
      {"malformed utf-8", 0,
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"ansi", 1, "\xCB\xEE\xE3 \xB9", u"Лог №"},
      {"ansi keeps the bytes of a utf-8 mark", 1, "\xEF\xBB\xBF", u"п»ї"},
      {"oem", 2, "\x8B\xAE\xA3 \xFC", u"Лог №"},
      {"oem box drawing", 2, "\xC9\xCD\xBB", u"╔═╗"},
  };
  for (const TCase& Case : Cases) {
    // The list index goes through CodePageOfEncoding first, so each row checks the mapping and the
    // decoding together.
    EXPECT_EQ(DecodeLogFile(Case.Bytes, CodePageOfEncoding(Case.Encoding)), Case.Text) << Case.Name;
  }
}

// ---------------------------------------------------------------------------
class LogViewerTest : public LogTest {
protected:
  void SetUp() override {
    LogTest::SetUp();
    // The folder exists, and is empty, before every test. A test that needs it missing or broken
    // changes it itself, after this has run.
    fs::create_directories(LogFolder());
  }
  fs::path InFolder(const std::string& Name) const { return LogFolder() / Name; }
  // Joining an empty component leaves a trailing separator, which is the form the folder button is
  // expected to pass on.
  std::u16string FolderText() const { return (LogFolder() / "").u16string(); }

  // The window's first two events.
  void Open() {
    // FormCreate comes before FormShow, in the order the window raises them. Every test checks the
    // controls only after both have run.
    Form.FormCreate(Controls);
    Form.FormShow(Controls);
  }

  TfrmLog Form;
  TRecordingControls Controls;
};

TEST_F(LogViewerTest, AnEmptyFolderShowsNothingAndTheTimerDoesNothing) {
  Open();
  // With nothing listed there is nothing selected, so a tick has nothing to check and must neither
  // load nor report.
  Form.tmrCheckFileTimer(Controls);
  EXPECT_THAT(Controls.Files, IsEmpty());
  EXPECT_EQ(Controls.Selected, u"");
  EXPECT_EQ(Controls.Loads, 0);
  EXPECT_THAT(Controls.Errors, IsEmpty());
}

TEST_F(LogViewerTest, EntriesWithTheLogExtensionAreListedFoldersAsUnreadableAndTheLastReadableIsSelected) {
  WriteBytes(LogFile("2025.07.06"), "older day\r\n");
  WriteBytes(LogFile("2025.07.07"), "newest day\r\n");
  WriteBytes(InFolder("notes.txt"), "not a log");
  WriteBytes(InFolder("ARCHIVE.LOG"), "upper case");
  fs::create_directory(InFolder("old.log"));

  Open();

  // A directory named like a log is still listed, with the reason appended, instead of being
  // dropped. "notes.txt" is left out. The case-insensitive order puts "a_..." before
  // "ARCHIVE.LOG", and the folder entry comes last.
  EXPECT_THAT(Controls.Files, ElementsAre(u"a_orvextx1c83n_2025.07.06.log", u"a_orvextx1c83n_2025.07.07.log",
                                          u"ARCHIVE.LOG", u"old.log (файл не читается: это не обычный файл)"));
  // The selection goes by position: ARCHIVE.LOG is the last entry that can be read, so it wins
  // over the latest dated day, and the folder entry after it is passed over.
  EXPECT_EQ(Controls.Selected, u"ARCHIVE.LOG");
  EXPECT_EQ(Controls.Text, u"upper case");
  EXPECT_THAT(Controls.Errors, IsEmpty());
  // Chosen, the folder is not read: a message, and the text stays.
  Controls.Selected = Controls.Files.back();
  Form.cbbLogFilesChange(Controls);
  // The message names the entry by its file name, with the reason.
  EXPECT_THAT(Controls.Errors, ElementsAre(Mentions(u"old.log: файл не читается: это не обычный файл")));
  EXPECT_EQ(Controls.Text, u"upper case");
}

TEST_F(LogViewerTest, WithOneComponentTheLatestDateIsShownFromItsBeginning) {
  WriteBytes(LogFile("2025.07.06"), "older day\r\n");
  // The mark at the start must not reach the text, and the caret starts at 0, at the top.
  WriteBytes(LogFile("2025.07.07"), "\xEF\xBB\xBFnewest day\r\n");
  Open();
  EXPECT_EQ(Controls.Selected, u"a_orvextx1c83n_2025.07.07.log");
  EXPECT_EQ(Controls.Text, u"newest day\r\n");
  EXPECT_EQ(Controls.Caret, 0u);
  EXPECT_THAT(Controls.Errors, IsEmpty());
}

TEST_F(LogViewerTest, SwitchingTheEncodingReloadsTheSameFileInThatCodePage) {
  WriteBytes(LogFile(), "\xCB\xEE\xE3\n");  // "Лог" in code page 1251; in 866 the same bytes read "╦юу"
  Open();
  // Encoding 0 (UTF-8) is the default, so single-byte text that is not valid UTF-8 shows as
  // replacement characters, one per byte here.
  EXPECT_EQ(Controls.Text, u"\uFFFD\uFFFD\uFFFD\n");
  Controls.Encoding = 1;
  // Setting Encoding only changes the recorded control. The reload in the new code page happens
  // when the change event is raised.
  Form.cbbLogFilesChange(Controls);
  EXPECT_EQ(Controls.Text, u"Лог\n");
  Controls.Encoding = 2;
  Form.cbbLogFilesChange(Controls);
  EXPECT_EQ(Controls.Text, u"╦юу\n");
}

TEST_F(LogViewerTest, AnAppendedLineIsShownOnTheNextTickWithTheCaretKept) {
  WriteBytes(LogFile(), "first line\r\n");
  Open();
  Controls.Caret = 5;

  // Open made the one load. A tick on a file that has not changed must not make a second one.
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Loads, 1) << "reloaded an unchanged file";

  AppendBytes(LogFile(), "second line\r\n");
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Text, u"first line\r\nsecond line\r\n");
  // The caret is put back at the same offset after the appended text arrives.
  EXPECT_EQ(Controls.Caret, 5u);
}

// A coarse file-system clock can leave the time unchanged by an append.
TEST_F(LogViewerTest, AGrowingFileIsReloadedEvenWhenItsLastWriteTimeDidNotMove) {
  WriteBytes(LogFile(), "first line\r\n");
  const auto Written = fs::last_write_time(LogFile());
  Open();
  AppendBytes(LogFile(), "second line\r\n");
  // Putting the old time back leaves the size as the only sign of the append, so the timer has to
  // notice growth by itself.
  fs::last_write_time(LogFile(), Written);
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Text, u"first line\r\nsecond line\r\n");
}

TEST_F(LogViewerTest, OpeningTheListWithoutChoosingStopsReloadingAndKeepsTheText) {
  WriteBytes(LogFile("2025.07.06"), "older day\r\n");
  WriteBytes(LogFile(), "newest day\r\n");
  Open();
  WriteBytes(LogFile("2025.07.08"), "a new day\r\n");

  // Dropping the list down lists the folder again, so the day written after Open shows up. It also
  // leaves nothing selected.
  Form.cbbLogFilesDropDown(Controls);
  EXPECT_THAT(Controls.Files, ElementsAre(u"a_orvextx1c83n_2025.07.06.log", u"a_orvextx1c83n_2025.07.07.log",
                                          u"a_orvextx1c83n_2025.07.08.log"));
  EXPECT_EQ(Controls.Selected, u"");
  AppendBytes(LogFile(), "more\r\n");
  // With no selection the timer follows no file, so the appended line is not shown.
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Text, u"newest day\r\n");

  Controls.Selected = u"a_orvextx1c83n_2025.07.06.log";
  // Choosing an entry after the drop-down loads it as usual.
  Form.cbbLogFilesChange(Controls);
  EXPECT_EQ(Controls.Text, u"older day\r\n");
}

// Years of days: the list holds the newest under an entry telling where the
// others are; choosing that entry reads nothing.
TEST_F(LogViewerTest, AFolderOfYearsOfDaysListsTheNewestUnderAnEntryForTheRest) {
  const std::size_t Days = kListedLogFiles + 5;
  for (std::size_t Day = 0; Day < Days; ++Day) {
    // Each month holds 28 consecutive days, numbered 10 to 37, so every name is distinct and the
    // names sort in creation order. For example, Day 5 gives month 0 and day 15, the first one
    // kept once days 10 to 14 are left out.
    const int Month = static_cast<int>(Day / 28);
    WriteBytes(LogFile((Month < 10 ? "2010.0" : "2010.") + std::to_string(Month) + "." + std::to_string(10 + Day % 28)),
               "day\r\n");
  }
  Open();
  ASSERT_EQ(Controls.Files.size(), kListedLogFiles + 1);
  // The extra entry sits on top and carries the count of days left out, here 5.
  EXPECT_EQ(Controls.Files.front(), OlderFilesEntry(5));
  EXPECT_EQ(Controls.Files[1], u"a_orvextx1c83n_2010.00.15.log") << "the five oldest are left out";
  EXPECT_EQ(Controls.Selected, Controls.Files.back());
  const int Loads = Controls.Loads;
  Controls.Selected = Controls.Files.front();
  // Choosing that entry and ticking afterwards must leave Loads unchanged and raise no message.
  Form.cbbLogFilesChange(Controls);
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Loads, Loads);
  EXPECT_THAT(Controls.Errors, IsEmpty());
}

TEST_F(LogViewerTest, TheFolderButtonExploresTheLogFolder) {
  Open();
  // The button only records the folder, with its trailing separator, in Explored.
  Form.btnOpenDirClick(Controls);
  EXPECT_THAT(Controls.Explored, ElementsAre(FolderText()));
}

// Each failure is a message box; the logic never raises into the window.
TEST_F(LogViewerTest, AFileGoneBetweenListingAndLoadingIsAMessageAndTheWindowGoesOn) {
  WriteBytes(LogFile(), "day\r\n");
  Open();
  fs::remove(LogFile());
  // The file vanishes after it was listed and loaded. Reloading it gives one message, and the old
  // text is kept.
  Form.cbbLogFilesChange(Controls);
  ASSERT_THAT(Controls.Errors, ElementsAre(Mentions(u"больше нет")));
  EXPECT_EQ(Controls.Text, u"day\r\n");
  // The following tick notices the same missing file, but must not add a second box.
  Form.tmrCheckFileTimer(Controls);
  EXPECT_EQ(Controls.Errors.size(), 1u) << "the timer reported a missing file";
}

TEST_F(LogViewerTest, AFailedCreationIsAMessageAndLeavesTheWindowEmpty) {
  fs::remove_all(VendorFolder());
  // A plain file where the vendor folder belongs makes the log folder impossible to create, so
  // Open reports once.
  WriteBytes(VendorFolder(), "a file where the folder belongs");
  Open();
  EXPECT_EQ(Controls.Errors.size(), 1u);
  // Without a folder the list stays empty: no listing of whatever folder the
  // host happens to run in.
  Form.cbbLogFilesDropDown(Controls);
  // Neither the drop-down nor the timer lists anything or reports again.
  Form.tmrCheckFileTimer(Controls);
  EXPECT_THAT(Controls.Files, IsEmpty());
  EXPECT_EQ(Controls.Errors.size(), 1u);
}

// The timer goes on while a message box waits for the user; it shows none of
// its own: a box on every tick would bury the window.
TEST_F(LogViewerTest, WhatTheTimerCannotReadIsANoticeOverTheTextNeverABox) {
  WriteBytes(LogFile(), "day\r\n");
  Open();
  fs::remove(LogFile());
  // A directory in place of the day file cannot be read as a file, but it exists under the name.
  fs::create_directory(LogFile());
  // If the timer ever showed a box, this would run a tick inside it. Errors stays empty only when
  // no tick opens one.
  Controls.WhileErrorShown = [&] { Form.tmrCheckFileTimer(Controls); };
  Form.tmrCheckFileTimer(Controls);
  Form.tmrCheckFileTimer(Controls);
  EXPECT_THAT(Controls.Errors, IsEmpty());
  // The reason reaches the notice instead of a box, and the text already shown stays.
  EXPECT_THAT(Controls.Notice, AllOf(Mentions(u"не читается"), Mentions(u"это не обычный файл")));
  EXPECT_EQ(Controls.Text, u"day\r\n");
}

}  // namespace
}  // namespace logtest
