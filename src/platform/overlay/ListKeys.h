#pragma once
// How a list box answers the keyboard while it has the focus: which entry a
// key moves its caret (the entry with the focus mark) to.
#include <optional>
#include <string>
#include <vector>

namespace platform::overlay {

// The height of one row of a list box on the screen, in dots.
constexpr int kListRowPixels = 16;

// The rows a list box of this height (dialog units) shows whole.
int ListRowsShown(int heightUnits);

// The entry a key moves the caret to, in a list showing `rows` rows whose
// caret is at `caret` (-1: none yet, as before the first entry): Up and Down
// one entry, Home and End the ends, PageUp and PageDown a page less one row,
// Space the caret's own entry (the first without a caret), a letter or digit
// the next entry beginning with it, without regard to case and wrapping
// round (the caret stays where none does, -1 without a caret). None for the
// keys a list leaves to its dialog, and in an empty list.
std::optional<int> ListKeyTarget(const std::vector<std::string>& entries, int caret, int rows, int virtualKey);

}  // namespace platform::overlay
