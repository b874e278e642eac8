// The edit box's text and positions for a log whose lines may end in a lone
// LF: text given whole, appended in pieces, or with a new start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/windows/EditLineEnds.windows.h"

namespace platformtest {
namespace {

using os::win::TLineEnds;

// Every position of a text of Length units in the box, and back.
struct TMapping {
  std::vector<std::size_t> ToBox;
  std::vector<std::size_t> FromBox;
  bool operator==(const TMapping&) const = default;
};

TMapping MappingOf(const TLineEnds& Ends, std::size_t Length, std::size_t BoxLength) {
  TMapping Mapping;
  for (std::size_t At = 0; At <= Length; ++At) Mapping.ToBox.push_back(Ends.ToBoxPosition(At));
  for (std::size_t At = 0; At <= BoxLength; ++At) Mapping.FromBox.push_back(Ends.FromBoxPosition(At));
  return Mapping;
}

// What a text given whole becomes: the reference for the other ways.
struct TBox {
  std::u16string Text;
  TMapping Mapping;
};

TBox WholeBox(std::u16string_view Text) {
  TLineEnds Ends;
  TBox Box{Ends.Replace(Text), {}};
  Box.Mapping = MappingOf(Ends, Text.size(), Box.Text.size());
  return Box;
}

TEST(EditLineEnds, ALoneLineFeedGetsACarriageReturnAndPositionsSkipIt) {
  const TBox Box = WholeBox(u"a\nb\r\nc\nd");
  EXPECT_EQ(Box.Text, u"a\r\nb\r\nc\r\nd");
  EXPECT_EQ(Box.Mapping.ToBox, (std::vector<std::size_t>{0, 1, 3, 4, 5, 6, 7, 9, 10}));
  // Between an added CR and its LF is the LF's position.
  EXPECT_EQ(Box.Mapping.FromBox, (std::vector<std::size_t>{0, 1, 1, 2, 3, 4, 5, 6, 6, 7, 8}));
}

// Every cut into two pieces and into three, a CR LF cut in its middle among
// them: the box gets the whole text's units and its positions.
TEST(EditLineEnds, TextAppendedInPiecesIsInTheBoxAsTheWholeText) {
  const std::u16string Text = u"one\ntwo\r\n\nthree\r\r\nfour\n\n";
  const TBox Whole = WholeBox(Text);
  for (std::size_t First = 0; First <= Text.size(); ++First) {
    for (std::size_t Second = First; Second <= Text.size(); ++Second) {
      TLineEnds Ends;
      std::u16string Box = Ends.Replace(std::u16string_view(Text).substr(0, First));
      Box += Ends.Append(std::u16string_view(Text).substr(First, Second - First));
      Box += Ends.Append(std::u16string_view(Text).substr(Second));
      ASSERT_EQ(Box, Whole.Text) << First << " " << Second;
      ASSERT_EQ(MappingOf(Ends, Text.size(), Box.size()), Whole.Mapping) << First << " " << Second;
    }
  }
}

// The older lines dropped under a new first line, as the window's logic does
// it, and text appended after: as if the new text had been given whole.
TEST(EditLineEnds, ANewStartMovesThePositionsOfTheRest) {
  const struct {
    std::u16string OldStart;
    std::u16string Rest;
    std::u16string NewStart;
  } Cases[] = {
      {u"[1 KB not shown]\nold 1\nold 2\n", u"kept 1\nkept 2\r\nkept 3\n", u"[2 KB not shown]\n"},
      {u"old\r\n", u"kept\r\n", u""},
      {u"old\n", u"\nkept after an empty line\n", u"new\n"},
      {u"", u"kept\n", u"new first\nnew second\n"},
      {u"all old\n", u"", u"all new\n"},
      {u"all old\n", u"", u"all new ending in CR\r"},
  };
  for (const auto& Case : Cases) {
    const std::u16string Appended = u"\nappended\nlines\r\n";
    TLineEnds Ends;
    std::u16string Box = Ends.Replace(Case.OldStart + Case.Rest);
    const std::size_t OldStartInBox = Ends.ToBoxPosition(Case.OldStart.size());
    const TLineEnds::TStartChange Change = Ends.ReplaceStart(Case.OldStart.size(), Case.NewStart);
    EXPECT_EQ(Change.BoxUnits, OldStartInBox) << ToUtf8(Case.OldStart);
    Box.replace(0, Change.BoxUnits, Change.BoxText);
    Box += Ends.Append(Appended);

    const TBox Whole = WholeBox(Case.NewStart + Case.Rest + Appended);
    EXPECT_EQ(Box, Whole.Text) << ToUtf8(Case.OldStart);
    EXPECT_EQ(MappingOf(Ends, Whole.Mapping.ToBox.size() - 1, Box.size()), Whole.Mapping) << ToUtf8(Case.OldStart);
  }
}

// The start changed again and again: the positions move by each change.
TEST(EditLineEnds, NewStartsOneAfterAnotherKeepThePositionsInStep) {
  TLineEnds Ends;
  std::u16string Text = u"start\n";
  std::u16string Box = Ends.Replace(Text);
  for (int Round = 0; Round < 20; ++Round) {
    const std::u16string Lines = u"line " + IntToText(Round) + u"\nsecond\r\n";
    Text += Lines;
    Box += Ends.Append(Lines);
    const std::u16string NewStart = Round % 2 == 0 ? u"[a longer line instead of the start]\n" : u"[short]\n";
    const std::size_t Dropped = Text.find(u'\n') + 1;
    const TLineEnds::TStartChange Change = Ends.ReplaceStart(Dropped, NewStart);
    Box.replace(0, Change.BoxUnits, Change.BoxText);
    Text.replace(0, Dropped, NewStart);
    const TBox Whole = WholeBox(Text);
    ASSERT_EQ(Box, Whole.Text) << Round;
    ASSERT_EQ(MappingOf(Ends, Text.size(), Box.size()), Whole.Mapping) << Round;
  }
}

// A start cut between a CR and its LF leaves the LF without its CR in the
// box; the positions still count what the box holds.
TEST(EditLineEnds, AStartCutInsideALineBreakKeepsThePositionsInStep) {
  TLineEnds Ends;
  std::u16string Box = Ends.Replace(u"a\r\nb\n");
  const TLineEnds::TStartChange Change = Ends.ReplaceStart(2, u"x\n");
  EXPECT_EQ(Change.BoxUnits, 2U);
  Box.replace(0, Change.BoxUnits, Change.BoxText);
  EXPECT_EQ(Box, u"x\r\n\nb\r\n");
  EXPECT_EQ(MappingOf(Ends, 5, Box.size()), (TMapping{{0, 1, 3, 4, 5, 7}, {0, 1, 1, 2, 3, 4, 4, 5}}));
}

TEST(EditLineEnds, AStartLongerThanTheTextReplacesItWhole) {
  TLineEnds Ends;
  const std::u16string Box = Ends.Replace(u"a\nb\n");
  const TLineEnds::TStartChange Change = Ends.ReplaceStart(100, u"new\n");
  EXPECT_EQ(Change.BoxUnits, Box.size());
  EXPECT_EQ(Change.BoxText, u"new\r\n");
  EXPECT_EQ(Ends.ToBoxPosition(4), 5U);
  EXPECT_EQ(Ends.Append(u"next\n"), u"next\r\n");
}

}  // namespace
}  // namespace platformtest
