// The log viewer's text as its Windows view keeps it: lines of either line
// end, text appended in pieces or given a new start, and the steps that the
// keys, a double click and a copy take over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/windows/LogText.windows.h"

namespace platformtest {
namespace {

using os::win::TLogText;

struct TLines {
  std::vector<std::size_t> Starts;
  std::vector<std::u16string> Texts;
  bool operator==(const TLines&) const = default;
};

TLines LinesOf(const TLogText& Log) {
  TLines Lines;
  for (std::size_t Line = 0; Line < Log.LineCount(); ++Line) {
    Lines.Starts.push_back(Log.LineStart(Line));
    Lines.Texts.emplace_back(Log.LineText(Line));
  }
  return Lines;
}

TLogText Whole(std::u16string_view Text) {
  TLogText Log;
  Log.Replace(Text);
  return Log;
}

std::string Shown(std::u16string_view Text) {
  std::u16string Escaped;
  for (const char16_t Unit : Text) Escaped += Unit == u'\n' ? u"\\n" : Unit == u'\r' ? u"\\r" : std::u16string(1, Unit);
  return ToUtf8(Escaped);
}

TEST(LogText, LinesEndAtLineFeedsWithOrWithoutACarriageReturn) {
  const struct {
    std::u16string Text;
    std::vector<std::u16string> Lines;
  } Cases[] = {
      {u"", {u""}},
      {u"a\nb\r\nc", {u"a", u"b", u"c"}},
      {u"a\r\n", {u"a", u""}},
      {u"\n\r\n\n", {u"", u"", u"", u""}},
      // A lone CR stays in its line; the last line's waits for its LF.
      {u"a\rb\r", {u"a\rb"}},
      {u"a\r\r\nb", {u"a\r", u"b"}},
  };
  for (const auto& Case : Cases) {
    const TLogText Log = Whole(Case.Text);
    EXPECT_EQ(LinesOf(Log).Texts, Case.Lines) << Shown(Case.Text);
    for (std::size_t Line = 0; Line < Log.LineCount(); ++Line) {
      const std::size_t Next = Line + 1 < Log.LineCount() ? Log.LineStart(Line + 1) : Log.Size() + 1;
      EXPECT_EQ(Log.LineOf(Log.LineStart(Line)), Line) << Shown(Case.Text);
      EXPECT_EQ(Log.LineOf(Next - 1), Line) << Shown(Case.Text) << ": the line end is the line's";
    }
    EXPECT_EQ(Log.LineOf(Log.Size() + 5), Log.LineCount() - 1) << Shown(Case.Text) << ": past the end";
  }
}

// Every cut into three pieces, a CR LF cut in its middle among them: the
// lines are those of the whole text, and so is the longest line.
TEST(LogText, TextAppendedInPiecesHasTheLinesOfTheWholeText) {
  const std::u16string Text = u"one\ntwo\r\n\nthree and more\r\r\nfour\n\n";
  const TLogText Reference = Whole(Text);
  for (std::size_t First = 0; First <= Text.size(); ++First) {
    for (std::size_t Second = First; Second <= Text.size(); ++Second) {
      TLogText Log = Whole(std::u16string_view(Text).substr(0, First));
      Log.Append(std::u16string_view(Text).substr(First, Second - First));
      Log.Append(std::u16string_view(Text).substr(Second));
      ASSERT_EQ(LinesOf(Log), LinesOf(Reference)) << "cut at " << First << " and " << Second;
      ASSERT_EQ(Log.LongestLine(), Reference.LongestLine()) << "cut at " << First << " and " << Second;
    }
  }
  EXPECT_EQ(Reference.LongestLine(), 15U) << "\"three and more\\r\" without its line end";
}

// The text is the new start and what follows the units replaced; every
// position and line kept is found again where Moved and MovedLine say.
TEST(LogText, ANewStartKeepsTheRestAndSaysWhereItWent) {
  // line 1 LF (0-6) | line 2 CR LF (7-14) | line 3 LF (15-21) | line 4 CR LF (22-29)
  const std::u16string Text = u"line 1\nline 2\r\nline 3\nline 4\r\n";
  const struct {
    std::size_t Units;
    std::u16string NewStart;
  } Cases[] = {
      {15, u"[2 lines left out]\n"},  // at a line start, one line for two
      {7, u"[1]\n[2]\n[3]\n"},        // three lines for one
      {0, u"[new first]\n"},          // nothing replaced
      {3, u"[cut]"},                  // inside a line, which the new start joins
      {14, u"[cut]\r"},               // between a CR and its LF
      {15, u""},                      // lines dropped with nothing in their place
      {200, u"[all]\n"},              // more than the text
  };
  for (const auto& Case : Cases) {
    TLogText Log = Whole(Text);
    const TLogText::TStartChange Change = Log.ReplaceStart(Case.Units, Case.NewStart);
    const std::size_t Replaced = std::min(Case.Units, Text.size());
    const std::u16string Expected = Case.NewStart + Text.substr(Replaced);
    const std::string Name = Shown(Case.NewStart) + " for " + std::to_string(Case.Units) + " units";
    EXPECT_EQ(Log.Text(), Expected) << Name;
    EXPECT_EQ(LinesOf(Log), LinesOf(Whole(Expected))) << Name;
    for (std::size_t Position = 0; Position < Text.size(); ++Position) {
      if (Position < Replaced) {
        EXPECT_EQ(Change.Moved(Position), 0U) << Name << ": a position replaced goes to the start";
      } else {
        EXPECT_EQ(Log.Text()[Change.Moved(Position)], Text[Position]) << Name << " at " << Position;
      }
    }
    const TLogText Old = Whole(Text);
    for (std::size_t Line = 0; Line < Old.LineCount(); ++Line) {
      if (Old.LineStart(Line) > Replaced) {
        EXPECT_EQ(Log.LineText(Change.MovedLine(Line)), Old.LineText(Line)) << Name << " line " << Line;
      }
    }
  }
}

// a b CR LF | c d LF | LF | ё, a surrogate pair, x
TEST(LogText, ACharacterStepCrossesALineEndOrASurrogatePairAtOnce) {
  const TLogText Log = Whole(u"ab\r\ncd\n\nё\U0001F600x");
  const struct {
    std::size_t Position;
    std::size_t Next;
    std::size_t Previous;
  } Cases[] = {
      {0, 1, 0},  {1, 2, 0},                  // the text's start
      {2, 4, 1},                              // before the CR LF
      {3, 4, 1},                              // between the CR and the LF: at the line's end
      {4, 5, 2},  {6, 7, 5},   {7, 8, 6},     // an empty line
      {9, 11, 8}, {11, 12, 9}, {12, 12, 11},  // the pair, and the text's end
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Log.Next(Case.Position), Case.Next) << Case.Position;
    EXPECT_EQ(Log.Previous(Case.Position), Case.Previous) << Case.Position;
  }
}

TEST(LogText, WordsRunToSpacesAndPunctuationWithinALine) {
  // О п л а т а _ к а р т о й : _ к о д _ 0 0 LF в т о р а я
  // 0           6 7           13  15    18   21 22
  const TLogText Log = Whole(u"Оплата картой: код 00\nвторая");
  const struct {
    std::size_t Position;
    std::size_t RunFrom;
    std::size_t RunTo;
    std::size_t NextWord;
    std::size_t PreviousWord;
  } Cases[] = {
      {2, 0, 6, 7, 0},       // in a word
      {6, 6, 7, 7, 0},       // on the space after it
      {7, 7, 13, 13, 0},     // a word ends at punctuation
      {13, 13, 14, 15, 7},   // on the punctuation
      {21, 19, 21, 22, 19},  // the line's end: the run before it, the next line after it
      {22, 22, 28, 28, 21},  // the next line's start: back to the line end before it
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Log.RunAt(Case.Position), (std::pair<std::size_t, std::size_t>{Case.RunFrom, Case.RunTo}))
        << Case.Position;
    EXPECT_EQ(Log.NextWord(Case.Position), Case.NextWord) << Case.Position;
    EXPECT_EQ(Log.PreviousWord(Case.Position), Case.PreviousWord) << Case.Position;
  }
  EXPECT_EQ(Whole(u"a\n\nb").RunAt(2), (std::pair<std::size_t, std::size_t>{2, 2})) << "an empty line";
}

TEST(LogText, ACopyHasEveryLineEndAsCrLf) {
  // a LF b CR LF c CR d LF
  const TLogText Log = Whole(u"a\nb\r\nc\rd\n");
  const struct {
    std::size_t Start;
    std::size_t End;
    std::u16string Copied;
  } Cases[] = {
      {0, 9, u"a\r\nb\r\nc\rd\r\n"},  // a lone CR is no line end
      {4, 6, u"\r\nc"},               // from between a CR and its LF
      {2, 4, u"b\r"},                 // to between them
      {5, 50, u"c\rd\r\n"},           // past the end
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Log.WithCrLf(Case.Start, Case.End), Case.Copied) << Case.Start << ".." << Case.End;
}

}  // namespace
}  // namespace platformtest
