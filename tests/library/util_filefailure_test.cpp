// The reasons the boxes give for a file that cannot be written or read.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "library/util/FileFailure.h"
#include "library/util/Text.h"
#include "platform/MessageBox.h"

namespace {

// Every reason is the player's own Japanese words; a too long name (which the
// system only names in English) included.
TEST(FileFailure, ReasonsAreTheirOwnWords) {
  const struct {
    int error;
    const char* writing;
    const char* reading;
  } cases[] = {
      {ENAMETOOLONG, "ファイル名が長すぎます", "ファイル名が長すぎます"},
      {EACCES, "書き込みが許可されていません", "読み込みが許可されていません"},
      {EISDIR, "同じ名前のフォルダがあります", "フォルダです"},
      {0, "原因は分かりません", "原因は分かりません"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteFailureReason(c.error), Sjis(c.writing)) << c.error;
    EXPECT_EQ(ReadFailureReason(c.error), Sjis(c.reading)) << c.error;
  }
}

TEST(FileFailure, TheBoxNamesTheKindTheFileAndTheReason) {
  std::vector<std::string> shown;
  platform::SetMessageBoxSink([&](std::string_view text, std::string_view, UINT) {
    shown.emplace_back(text);
    return IDOK;
  });
  ShowWriteFailure("リプレイ", "user_data\\rpl4\\a.rpl4_696", ENAMETOOLONG);
  platform::SetMessageBoxSink(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{Sjis("リプレイファイル user_data\\rpl4\\a.rpl4_696 に書き込めません！\n"
                                                 "ファイル名が長すぎます")});
}

}  // namespace
