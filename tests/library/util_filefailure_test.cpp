// The reasons the boxes give for a file that cannot be written or read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "library/util/FileFailure.h"
#include "library/util/Text.h"
#include "platform/MessageBox.h"

namespace {

// Every reason is the player's own Japanese words, those the system only
// names in English included; one it has no words for is named by its number.
// A read's own refusals are not taken for the system's numbers near them.
TEST(FileFailure, ReasonsAreTheirOwnWords) {
  const struct {
    int error;
    const char* writing;
    const char* reading;
  } cases[] = {
      {ENAMETOOLONG, "ファイル名が長すぎます", "ファイル名が長すぎます"},
      {EACCES, "書き込みが許可されていません", "読み込みが許可されていません"},
      {EISDIR, "同じ名前のフォルダがあります", "フォルダです"},
      {ENXIO, "保存先のデバイスが見つかりません", "読み込みに失敗しました（エラー番号 6）"},
      {ELOOP, "リンクが循環しているか、たどるリンクが多すぎます", "リンクが循環しているか、たどるリンクが多すぎます"},
      {EFBIG, "ファイルの大きさの上限を超えました", "読み込みに失敗しました（エラー番号 27）"},
      {EDOM, "書き込みに失敗しました（エラー番号 33）", "読み込みに失敗しました（エラー番号 33）"},
      {0, "原因は分かりません", "原因は分かりません"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteFailureReason({.error = c.error}), Sjis(c.writing)) << c.error;
    EXPECT_EQ(ReadFailureReason({.error = c.error}), Sjis(c.reading)) << c.error;
  }
  EXPECT_EQ(ReadFailureReason({.refusal = platform::OpenRefusal::kNotRegularFile}),
            Sjis("通常のファイルではありません"));
  EXPECT_EQ(ReadFailureReason({.refusal = platform::OpenRefusal::kTooLarge, .maxBytes = 16}),
            Sjis("ファイルが大きすぎます"));
  EXPECT_EQ(WriteFailureReason({.node = NodeRefusal::kFifo}), Sjis("保存先が名前付きパイプ（FIFO）です"));
}

// The log keeps the system's words for what the box says in the player's own.
TEST(FileFailure, TheLogGivesTheSystemsWords) {
  EXPECT_EQ(WriteFailureText({.error = ELOOP}), std::strerror(ELOOP));
  EXPECT_EQ(WriteFailureText({.node = NodeRefusal::kSocket}), "Is a socket");
  EXPECT_EQ(WriteFailureText({.error = EAGAIN, .written = 13312, .total = 20480}),
            std::string(std::strerror(EAGAIN)) + " (partly written: 13312 of 20480 bytes)");
}

class FileFailureBox : public ::testing::Test {
 protected:
  std::vector<std::string> shown;
  void SetUp() override {
    platform::SetMessageBoxSink([this](std::string_view text, std::string_view, UINT) {
      shown.emplace_back(text);
      return IDOK;
    });
  }
  void TearDown() override { platform::SetMessageBoxSink(nullptr); }
};

TEST_F(FileFailureBox, TheBoxNamesTheKindTheFileAndTheReason) {
  ShowWriteFailure("リプレイ", "user_data\\rpl4\\a.rpl4_696", {.error = ENAMETOOLONG});
  EXPECT_EQ(shown, std::vector<std::string>{Sjis("リプレイファイル user_data\\rpl4\\a.rpl4_696 に書き込めません！\n"
                                                 "ファイル名が長すぎます")});
}

// A device that stopped taking a save part way: the box says how much went out.
TEST_F(FileFailureBox, APartlyWrittenSaveIsToldSo) {
  ShowWriteFailure("リプレイ", "a.rpl4_696", {.error = EAGAIN, .written = 13312, .total = 20480});
  EXPECT_EQ(shown, std::vector<std::string>{Sjis("リプレイファイル a.rpl4_696 に書き込めません！\n"
                                                 "保存先のデバイスが書き込みを受け付けません\n"
                                                 "20480 バイトのうち 13312 バイトだけが書き込まれました")});
}

}  // namespace
