/*
 * Keeps the player's option settings as a field record and, on load, clamps each number to the
 * range the options page offers and trims the ranking name with FitRankingName.
 */
#include "gamedata/OptionData.h"

#include <algorithm>

#include "library/util/Sjis.h"

cOptionData* OptionData = nullptr;

// The name is cut at the first byte below 0x20, then to the bytes of at most RANKING_NAME_CHARS
// whole Shift-JIS characters. For example, "ab\ncd" becomes "ab" and "abcd" becomes "abc".
std::string FitRankingName(std::string_view name) {
  // The dialog's edit box holds one line of typed text: no control characters.
  const auto control = std::find_if(name.begin(), name.end(), [](char c) { return static_cast<BYTE>(c) < 0x20; });
  // With no control byte, control is name.end() and the whole name is kept.
  name = name.substr(0, static_cast<std::size_t>(control - name.begin()));
  return std::string(name.substr(0, SjisHeadBytes(name, RANKING_NAME_CHARS)));
}

// These are assigned after ResetFields, so they are what a new record holds.
cOptionData::cOptionData() {
  ResetFields();
  m_bMusicOn = 1;
  m_nVolume = 7;
  m_RankingName = "aaa";
}

void cOptionData::RegisterFields(int nVersion) {
  ClearFields(nVersion);
  AddField4(m_nPaletteVariant);
  AddField4(m_bMusicOn);
  AddField4(m_nVolume);
  AddField4(m_nRankingMode);
  AddStrField(m_RankingName);
}

void cOptionData::Load(cRecordReader& in, const cLoadContext& ctx) {
  cDataRecord::Load(in, ctx);
  m_nPaletteVariant = std::clamp(m_nPaletteVariant, 0, PALETTE_VARIANT_COUNT - 1);
  m_bMusicOn = std::clamp(m_bMusicOn, 0, 1);
  m_nVolume = std::clamp(m_nVolume, 0, MAX_VOLUME);
  m_nRankingMode = std::clamp(m_nRankingMode, 0, RANKING_MODE_MAX);
  m_RankingName = FitRankingName(m_RankingName);
}
