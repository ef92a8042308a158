#pragma once
// The player's own settings that the options scene edits.
#include <string>
#include <string_view>

#include "records/DataRecord.h"

constexpr int PALETTE_VARIANT_COUNT = 24;
constexpr int MAX_VOLUME = 10;
constexpr int RANKING_MODE_MAX = 3;
// The name dialog takes up to three characters, a double-byte one counting one.
constexpr int RANKING_NAME_CHARS = 3;

// The head of `name` the name dialog could have given: one line of whole
// characters, at most RANKING_NAME_CHARS of them.
std::string FitRankingName(std::string_view name);

class cOptionData : public cDataRecord {
 public:
  cOptionData();
  void RegisterFields(int nVersion) override;
  // Values outside the ranges the options page offers are clamped, and a
  // ranking name the name dialog would not give is cut to what it would.
  void Load(cRecordReader& in, const cLoadContext& ctx) override;

  int m_nPaletteVariant = 0;  // 8-bit palette variant 0..23
  int m_bMusicOn = 1;
  int m_nVolume = 7;       // 0..10, index into the volume table
  int m_nRankingMode = 0;  // 0..3
  std::string m_RankingName;
};

// The player's options, set by the application shell at start-up.
extern cOptionData* OptionData;
