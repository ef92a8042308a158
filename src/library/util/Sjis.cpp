/*
 * Walks Shift-JIS text in whole characters, where a lead byte takes the trail byte after it,
 * either to count characters or to measure a start of the text.
 */
#include "library/util/Sjis.h"

int IsSjisDoubleByte(const char* text) {
  auto lead = static_cast<BYTE>(text[0]);
  if (!IsSjisLeadByte(lead)) return 0;
  return IsSjisTrailByte(static_cast<BYTE>(text[1])) ? 1 : 0;
}

int CountSjisChars(const char* text) {
  int count = 0;
  for (const char* p = text; *p; ++p) {
    if (IsSjisDoubleByte(p)) {
      ++count;
      // Steps over the trail byte so it is never tested as a lead. For example, 0x82 0xA0 counts
      // once.
      ++p;
    } else if (*p != '\n') {
      ++count;
    }
  }
  return count;
}

std::size_t SjisHeadBytes(std::string_view text, int count) {
  std::size_t bytes = 0;
  for (int taken = 0; taken < count && bytes < text.size(); ++taken) {
    const auto first = static_cast<BYTE>(text[bytes]);
    if (!IsSjisLeadByte(first)) {
      ++bytes;
    } else if (bytes + 1 < text.size() && IsSjisTrailByte(static_cast<BYTE>(text[bytes + 1]))) {
      bytes += 2;
    } else {
      break;
    }
  }
  return bytes;
}
