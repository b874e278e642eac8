/*
 * Keeps a UTF-16 text together with an index of where each line starts, and answers the character,
 * word and line questions a view asks of it. Replace, Append and ReplaceStart are the only methods
 * that change FText. Each one keeps FLineStarts sorted, starting with 0 and holding one entry
 * after every LF, and each passes the lines it touched to NoteLines, so FLongestLine only grows
 * between Replace calls. Line queries binary-search FLineStarts. Moves step over surrogate pairs
 * and the runs KindOf tells apart, and cross a line end only as one whole step.
 */
#include "platform/windows/LogText.windows.h"

#include <windows.h>

#include <algorithm>

namespace os::win {

namespace {

// What a double click selects at once, and what a word move skips.
enum class TKind { Space, Word, Mark };

// A surrogate pair is a high unit followed by a low one; the two tests below are used only to keep
// such a pair together.
bool IsHighSurrogate(char16_t Unit) noexcept { return Unit >= 0xD800 && Unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t Unit) noexcept { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

// Control characters show as spaces and count as spaces; a character beyond
// the basic plane is taken for a letter.
TKind KindOf(char16_t Unit) noexcept {
  if (Unit <= u' ' || (Unit >= 0x7F && Unit <= 0xA0)) return TKind::Space;
  // Surrogates are tested before IsCharAlphaNumericW, so both halves of a character beyond the
  // basic plane group with letters.
  if (Unit == u'_' || IsHighSurrogate(Unit) || IsLowSurrogate(Unit) || ::IsCharAlphaNumericW(static_cast<WCHAR>(Unit)))
    return TKind::Word;
  return TKind::Mark;
}

}  // namespace

// Example: the first 10 units are replaced by 4. Position 3 goes to 0, position 15 goes to 15 - 10
// + 4 = 9, and position 10, the first unit kept, goes to 4.
std::size_t TLogText::TStartChange::Moved(std::size_t Position) const noexcept {
  return Position < Units ? 0 : Position - Units + NewUnits;
}

// The first line kept follows the new start's last line, which it joins when
// the new start does not end a line.
std::size_t TLogText::TStartChange::MovedLine(std::size_t Line) const noexcept {
  return Line + LinesAdded >= LinesDropped ? Line + LinesAdded - LinesDropped : 0;
}

void TLogText::Replace(std::u16string_view Text) {
  FText.assign(Text);
  FLineStarts.assign(1, 0);
  FLongestLine = 0;
  AddLineStartsFrom(0);
  NoteLines(0, LineCount());
}

void TLogText::Append(std::u16string_view Text) {
  // Measuring starts at the old last line, because the added text may continue it.
  const std::size_t LastLine = LineCount() - 1;
  const std::size_t End = FText.size();
  FText.append(Text);
  // Searching from the old end finds only the LFs that came with Text. An LF at the start of Text
  // gives a line start at End + 1.
  AddLineStartsFrom(End);
  NoteLines(LastLine, LineCount());
}

TLogText::TStartChange TLogText::ReplaceStart(std::size_t Units, std::u16string_view Text) {
  Units = std::min(Units, FText.size());
  const auto Kept = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Units);
  std::vector<std::size_t> Starts{0};
  for (std::size_t At = Text.find(u'\n'); At != std::u16string_view::npos; At = Text.find(u'\n', At + 1))
    Starts.push_back(At + 1);
  // Example: "ab\ncd\nef" has starts 0, 3, 6, and ReplaceStart(4, "X\n") keeps start 6. New starts
  // 0, 2 are followed by 6 - 4 + 2 = 4, which matches "X\nd\nef". Both LinesDropped and LinesAdded
  // are 2.
  const TStartChange Change{Units, Text.size(), static_cast<std::size_t>(Kept - FLineStarts.begin()), Starts.size()};
  Starts.reserve(Starts.size() + static_cast<std::size_t>(FLineStarts.end() - Kept));
  // Every kept start is greater than Units, so subtracting it cannot wrap.
  for (auto Start = Kept; Start != FLineStarts.end(); ++Start) Starts.push_back(*Start - Units + Text.size());
  FLineStarts = std::move(Starts);
  FText.replace(0, Units, Text);
  // Only the new lines are measured. The last of them reaches into the kept text, because LineEnd
  // reads the new index, so the old line it joins is measured with it.
  NoteLines(0, Change.LinesAdded);
  return Change;
}

std::size_t TLogText::LineEnd(std::size_t Line) const noexcept {
  const std::size_t Start = FLineStarts[Line];
  // A line that has another after it ends at the LF just before the next start. The last line has
  // no LF and ends at the text's end.
  std::size_t End = Line + 1 < LineCount() ? FLineStarts[Line + 1] - 1 : FText.size();
  // End > Start stops an empty line from reading the previous line's LF. A CR at the very end of
  // the text is dropped in the same way.
  if (End > Start && FText[End - 1] == u'\r') --End;
  return End;
}

std::u16string_view TLogText::LineText(std::size_t Line) const noexcept {
  const std::size_t Start = LineStart(Line);
  return std::u16string_view(FText).substr(Start, LineEnd(Line) - Start);
}

std::size_t TLogText::LineOf(std::size_t Position) const noexcept {
  return static_cast<std::size_t>(std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Position) -
                                  FLineStarts.begin()) -
         1;
}

// A position inside a line end counts as the end of the line's characters.
std::size_t TLogText::InLine(std::size_t Position, std::size_t Line) const noexcept {
  return std::min(Position, LineEnd(Line));
}

std::size_t TLogText::Next(std::size_t Position) const noexcept {
  const std::size_t Line = LineOf(Position);
  const std::size_t End = LineEnd(Line);
  // At or past the characters' end, the step crosses the whole CR LF to the next line's start. On
  // the last line it stays, clamped to the text.
  if (Position >= End) return Line + 1 < LineCount() ? LineStart(Line + 1) : std::min(Position, FText.size());
  // A pair is one step only when both halves lie inside the line; a lone surrogate is one step by
  // itself.
  const bool Pair = IsHighSurrogate(FText[Position]) && Position + 1 < End && IsLowSurrogate(FText[Position + 1]);
  return Position + (Pair ? 2 : 1);
}

std::size_t TLogText::Previous(std::size_t Position) const noexcept {
  const std::size_t Line = LineOf(Position);
  const std::size_t Start = LineStart(Line);
  // A position inside a CR LF is first taken back to the characters' end.
  const std::size_t At = InLine(Position, Line);
  // From a line's start, the step crosses the whole line end back to the previous line's last
  // character end.
  if (At == Start) return Line > 0 ? LineEnd(Line - 1) : 0;
  const bool Pair = At - Start >= 2 && IsLowSurrogate(FText[At - 1]) && IsHighSurrogate(FText[At - 2]);
  return At - (Pair ? 2 : 1);
}

std::size_t TLogText::NextWord(std::size_t Position) const noexcept {
  const std::size_t End = LineEnd(LineOf(Position));
  // From a line end, the next word is the next line's start, as Next gives it.
  if (Position >= End) return Next(Position);
  std::size_t At = Position;
  const TKind Kind = KindOf(FText[At]);
  // A run of word or punctuation units is crossed first, then the spaces after it. Example: in
  // "ab, cd" from 0, "ab" ends at 2, and ',' is punctuation, so the result is 2.
  if (Kind != TKind::Space)
    while (At < End && KindOf(FText[At]) == Kind) ++At;
  while (At < End && KindOf(FText[At]) == TKind::Space) ++At;
  return At;
}

std::size_t TLogText::PreviousWord(std::size_t Position) const noexcept {
  const std::size_t Line = LineOf(Position);
  const std::size_t Start = LineStart(Line);
  std::size_t At = InLine(Position, Line);
  if (At == Start) return Previous(Position);
  while (At > Start && KindOf(FText[At - 1]) == TKind::Space) --At;
  if (At == Start) return At;
  const TKind Kind = KindOf(FText[At - 1]);
  while (At > Start && KindOf(FText[At - 1]) == Kind) --At;
  return At;
}

std::pair<std::size_t, std::size_t> TLogText::RunAt(std::size_t Position) const noexcept {
  const std::size_t Line = LineOf(Position);
  const std::size_t Start = LineStart(Line);
  const std::size_t End = LineEnd(Line);
  if (Start == End) return {Start, Start};
  // A position at or past the characters' end takes the run of the line's last unit.
  const std::size_t At = std::min(Position, End - 1);
  const TKind Kind = KindOf(FText[At]);
  std::size_t From = At;
  // The run always holds the unit at At and grows both ways over units of the same kind.
  std::size_t To = At + 1;
  while (From > Start && KindOf(FText[From - 1]) == Kind) --From;
  while (To < End && KindOf(FText[To]) == Kind) ++To;
  return {From, To};
}

std::u16string TLogText::WithCrLf(std::size_t Start, std::size_t End) const {
  End = std::min(End, FText.size());
  // Ends past the text are clamped, and a Start past End gives an empty copy.
  Start = std::min(Start, End);
  std::u16string Copied;
  // This is a lower bound, because each bare LF adds one more unit.
  Copied.reserve(End - Start);
  for (std::size_t At = Start; At < End; ++At) {
    const char16_t Unit = FText[At];
    // An LF whose CR is also copied stays as it is. A bare LF, or one whose CR lies before Start,
    // gets a CR. Example: copying from the LF of a CR LF yields CR LF.
    if (Unit == u'\n' && (At == Start || FText[At - 1] != u'\r')) Copied += u'\r';
    Copied += Unit;
  }
  return Copied;
}

void TLogText::AddLineStartsFrom(std::size_t Position) {
  // Starts are appended in text order, so the index stays sorted while Position lies past every LF
  // already indexed.
  for (std::size_t At = FText.find(u'\n', Position); At != std::u16string::npos; At = FText.find(u'\n', At + 1))
    FLineStarts.push_back(At + 1);
}

void TLogText::NoteLines(std::size_t From, std::size_t To) {
  // A line's length here counts its characters without the line end.
  for (std::size_t Line = From; Line < To; ++Line)
    FLongestLine = std::max(FLongestLine, LineEnd(Line) - LineStart(Line));
}

}  // namespace os::win
