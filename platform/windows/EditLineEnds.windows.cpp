#include "platform/windows/EditLineEnds.windows.h"

#include <algorithm>
#include <ranges>
#include <vector>

namespace os::win {

namespace {

// Text with a CR before every lone LF, whose position in Text goes to Lone;
// AfterCr tells whether the unit before Text is a CR.
template <typename TLone>
std::u16string WithCarriageReturns(std::u16string_view Text, bool AfterCr, TLone&& Lone) {
  std::u16string Box;
  Box.reserve(Text.size());
  bool PreviousIsCr = AfterCr;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    const char16_t Unit = Text[At];
    if (Unit == u'\n' && !PreviousIsCr) {
      Lone(At);
      Box.push_back(u'\r');
    }
    Box.push_back(Unit);
    PreviousIsCr = Unit == u'\r';
  }
  return Box;
}

}  // namespace

std::u16string TLineEnds::Replace(std::u16string_view Text) {
  FLoneLineFeeds.clear();
  FOffset = 0;
  FLength = 0;
  FEndsInCr = false;
  return Append(Text);
}

std::u16string TLineEnds::Append(std::u16string_view Text) {
  const std::size_t Start = FLength;
  std::u16string Box =
      WithCarriageReturns(Text, FEndsInCr, [&](std::size_t At) { FLoneLineFeeds.push_back(Stored(Start + At)); });
  FLength += Text.size();
  if (!Text.empty()) FEndsInCr = Text.back() == u'\r';
  return Box;
}

// An LF kept right after the new start keeps the line end it had in the box,
// whatever Text ends with: the box and the positions stay in step.
TLineEnds::TStartChange TLineEnds::ReplaceStart(std::size_t Units, std::u16string_view Text) {
  Units = std::min(Units, FLength);
  TStartChange Change{ToBoxPosition(Units), {}};
  while (!FLoneLineFeeds.empty() && PositionOf(FLoneLineFeeds.front()) < Units) FLoneLineFeeds.pop_front();
  FOffset += static_cast<long long>(Units) - static_cast<long long>(Text.size());
  std::vector<std::size_t> Lone;
  Change.BoxText = WithCarriageReturns(Text, false, [&](std::size_t At) { Lone.push_back(At); });
  for (auto At = Lone.rbegin(); At != Lone.rend(); ++At) FLoneLineFeeds.push_front(Stored(*At));
  if (Units == FLength) FEndsInCr = !Text.empty() && Text.back() == u'\r';
  FLength = FLength - Units + Text.size();
  return Change;
}

std::size_t TLineEnds::ToBoxPosition(std::size_t Position) const {
  const auto Added = std::lower_bound(FLoneLineFeeds.begin(), FLoneLineFeeds.end(), Stored(Position));
  return Position + static_cast<std::size_t>(Added - FLoneLineFeeds.begin());
}

// The K-th added CR is at its LF's position plus K in the box.
std::size_t TLineEnds::FromBoxPosition(std::size_t Box) const {
  const auto Indexes = std::views::iota(std::size_t{0}, FLoneLineFeeds.size());
  const auto Before =
      std::ranges::partition_point(Indexes, [&](std::size_t K) { return PositionOf(FLoneLineFeeds[K]) + K < Box; });
  return Box - static_cast<std::size_t>(Before - Indexes.begin());
}

}  // namespace os::win
