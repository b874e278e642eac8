#pragma once
// The log viewer's text as its view on Windows keeps it: the logic's UTF-16
// units exactly as they came, so that a position means the same to both, and
// the start of every line. A line ends at an LF; a CR right before the LF
// belongs to the line end, whichever of the two a day file uses. What the keys
// and the mouse move over (characters, words, line ends) is answered here too.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::win {

class TLogText {
public:
  void Replace(std::u16string_view Text);
  // Costs the units added: the lines before keep their starts.
  void Append(std::u16string_view Text);

  // What a new start did to the positions and lines after it.
  struct TStartChange {
    std::size_t Units;         // of the old start, replaced
    std::size_t NewUnits;      // of the new start
    std::size_t LinesDropped;  // old lines that started in the units replaced
    std::size_t LinesAdded;    // lines that start in the new start
    // Where an old position is now; one that was replaced is at the start.
    std::size_t Moved(std::size_t Position) const noexcept;
    // Where an old line is now; one that was dropped is at the start.
    std::size_t MovedLine(std::size_t Line) const noexcept;
  };
  // Replaces the first Units units (clamped to the text) by Text.
  TStartChange ReplaceStart(std::size_t Units, std::u16string_view Text);

  std::u16string_view Text() const noexcept { return FText; }
  std::size_t Size() const noexcept { return FText.size(); }
  std::size_t LineCount() const noexcept { return FLineStarts.size(); }
  std::size_t LineStart(std::size_t Line) const noexcept { return FLineStarts[Line]; }
  // Where the line's characters end: before its line end. The last line's CR
  // is taken for the start of a line end whose LF is still to come.
  std::size_t LineEnd(std::size_t Line) const noexcept;
  std::u16string_view LineText(std::size_t Line) const noexcept;
  // The line a position is in; a position past the text is in the last line.
  std::size_t LineOf(std::size_t Position) const noexcept;
  // The most units of a line seen since the last Replace.
  std::size_t LongestLine() const noexcept { return FLongestLine; }

  // One character on: a surrogate pair is one character, a line end one step.
  std::size_t Next(std::size_t Position) const noexcept;
  std::size_t Previous(std::size_t Position) const noexcept;
  // The start of the next word, or the line end before it.
  std::size_t NextWord(std::size_t Position) const noexcept;
  // The start of this word or of the one before, or the line end before it.
  std::size_t PreviousWord(std::size_t Position) const noexcept;
  // The word, the spaces or the punctuation at a position, as a double click
  // selects them; at a line's end the run before it.
  std::pair<std::size_t, std::size_t> RunAt(std::size_t Position) const noexcept;

  // The units [Start, End) with every line end as CR LF, as the clipboard's
  // text has it.
  std::u16string WithCrLf(std::size_t Start, std::size_t End) const;

private:
  void AddLineStartsFrom(std::size_t Position);
  void NoteLines(std::size_t From, std::size_t To);
  std::size_t InLine(std::size_t Position, std::size_t Line) const noexcept;

  std::u16string FText;
  std::vector<std::size_t> FLineStarts{0};
  std::size_t FLongestLine = 0;
};

}  // namespace os::win
