/*
 * Works out list-box keyboard movement as plain index arithmetic over the entries' texts, holding
 * no state. ListRowsShown turns a list's height into whole rows, and ListKeyTarget uses that row
 * count to size a page.
 */
#include "platform/overlay/ListKeys.h"

#include <algorithm>

#include "platform/input/VirtualKeys.h"
#include "platform/overlay/DialogTemplate.h"

namespace platform::overlay {
namespace {

// The list's frame keeps this many dots free above and below its rows.
constexpr int kListPadding = 4;

// Only ASCII letters fold, so that they compare equal to the upper-case letter key codes.
char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetterOrDigit(int virtualKey) {
  return (virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9');
}

// The next entry after the caret that begins with the key's character, wrapping round; the caret when none does.
int NextBeginningWith(const std::vector<std::string>& entries, int caret, int virtualKey) {
  const int count = static_cast<int>(entries.size());
  for (int step = 1; step <= count; ++step) {
    // A caret of -1 starts the search at entry 0; with 3 entries and the caret at 1, entries 2, 0
    // and 1 are tried in turn.
    const int index = (std::max(caret, -1) + step) % count;
    const std::string& entry = entries[static_cast<size_t>(index)];
    if (!entry.empty() && Folded(entry.front()) == virtualKey) return index;
  }
  return caret;
}

}  // namespace

int ListRowsShown(int heightUnits) {
  // A list 120 dots high shows (120 - 8) / 16 = 7 whole rows; one too short for a row still counts
  // as 1.
  return std::max(1, (UnitsToPixelsY(heightUnits) - 2 * kListPadding) / kListRowPixels);
}

std::optional<int> ListKeyTarget(const std::vector<std::string>& entries, int caret, int rows, int virtualKey) {
  const int last = static_cast<int>(entries.size()) - 1;
  if (last < 0) return std::nullopt;
  // With 7 rows a page is 6 entries. PageDown from caret 2 in a 5-entry list gives 8, which is
  // clamped to 4.
  const int page = std::max(1, rows - 1);
  int target = 0;
  switch (virtualKey) {
    case VK_UP:
      target = caret - 1;
      break;
    case VK_DOWN:
      target = caret + 1;
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_END:
      target = last;
      break;
    case VK_PRIOR:
      target = caret - page;
      break;
    case VK_NEXT:
      // Without a caret, the page counts from entry 0.
      target = std::max(caret, 0) + page;
      break;
    case VK_SPACE:
      target = caret;
      break;
    default:
      if (!IsLetterOrDigit(virtualKey)) return std::nullopt;
      return NextBeginningWith(entries, caret, virtualKey);
  }
  return std::clamp(target, 0, last);
}

}  // namespace platform::overlay
