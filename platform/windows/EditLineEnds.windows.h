#pragma once
// An edit box breaks lines only at CR LF, a log may end its lines with a lone
// LF: the box gets a CR before each lone LF, and positions are mapped between
// the text the caller gave and the box's text.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace os::win {

class TLineEnds {
public:
  // The box's text for a whole new text.
  std::u16string Replace(std::u16string_view Text);
  // The box's text to add for text added at the end. A CR at the end of one
  // piece and an LF at the start of the next stay one line break.
  std::u16string Append(std::u16string_view Text);

  // The change of the box's text that replaces the first Units units of the
  // text (clamped to the text) by Text.
  struct TStartChange {
    std::size_t BoxUnits;  // the units of the box's start to replace
    std::u16string BoxText;
  };
  TStartChange ReplaceStart(std::size_t Units, std::u16string_view Text);

  // A position in the text is before the CR added to the LF at it.
  std::size_t ToBoxPosition(std::size_t Position) const;
  // A position between an added CR and its LF is the LF's.
  std::size_t FromBoxPosition(std::size_t Box) const;

private:
  long long Stored(std::size_t Position) const { return static_cast<long long>(Position) + FOffset; }
  std::size_t PositionOf(long long Stored) const { return static_cast<std::size_t>(Stored - FOffset); }

  // The text's positions of the LFs that got a CR, ascending, each stored
  // plus FOffset: a new start then moves FOffset, not every entry after it.
  std::deque<long long> FLoneLineFeeds;
  long long FOffset = 0;
  std::size_t FLength = 0;
  bool FEndsInCr = false;
};

}  // namespace os::win
