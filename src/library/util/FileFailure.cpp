/*
 * Turns a failed write or read into text: English for the log and the player's words for the
 * boxes. Box words are looked up by error number, first in the write or the read table and then in
 * the table both share, so the specific table's words win. Refused nodes and open refusals take
 * precedence over the error number. ShowWriteFailure builds its box from WriteFailureReason.
 */
#include "library/util/FileFailure.h"

#include <cerrno>
#include <cstring>

#include "library/util/MesBox.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"

namespace {

// The player's words for a system error number either way a file fails.
struct ErrorWords {
  int error;
  const char* words;
};

// Errors worded the same for reads and writes; ReasonFrom consults this table only after the
// specific one.
constexpr ErrorWords kCommonReasons[] = {
    {ENAMETOOLONG, "ファイル名が長すぎます"},   {ELOOP, "リンクが循環しているか、たどるリンクが多すぎます"},
    {EIO, "入出力エラーが起きました"},          {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "開いているファイルが多すぎます"}, {ENOMEM, "メモリが足りません"},
    {EINVAL, "ファイル名が正しくありません"},   {EBUSY, "ファイルが使用中です"},
    {ETXTBSY, "ファイルが使用中です"},
};

// EACCES, EPERM, ENOENT, ENOTDIR and EISDIR also appear in the read table with other words, so the
// table handed to ReasonFrom decides which words they get.
constexpr ErrorWords kWriteReasons[] = {
    {EACCES, "書き込みが許可されていません"},
    {EPERM, "書き込みが許可されていません"},
    {EROFS, "書き込みが許可されていません"},
    {ENOSPC, "ディスクの空きが足りません"},
    {EDQUOT, "ディスクの空きが足りません"},
    {EFBIG, "ファイルの大きさの上限を超えました"},
    {EISDIR, "同じ名前のフォルダがあります"},
    {EAGAIN, "保存先のデバイスが書き込みを受け付けません"},
    {ENXIO, "保存先のデバイスが見つかりません"},
    {ENODEV, "保存先のデバイスが見つかりません"},
    {ENOENT, "保存先のフォルダがありません"},
    {ENOTDIR, "保存先のフォルダがありません"},
    {EXDEV, "保存先のフォルダに一時ファイルを作れません"},
};

constexpr ErrorWords kReadReasons[] = {
    {EACCES, "読み込みが許可されていません"},
    {EPERM, "読み込みが許可されていません"},
    {ENOENT, "ファイルがありません"},
    {ENOTDIR, "ファイルがありません"},
    {EISDIR, "フォルダです"},
};

// The node refusals, with the words of the log and of the box.
struct NodeRefusalWords {
  NodeRefusal node;
  const char* log;
  const char* box;
};
// kNone has no entry, so FindNodeRefusal returns null for it and the callers fall back to the
// error number.
constexpr NodeRefusalWords kNodeRefusals[] = {
    {NodeRefusal::kFifo, "Is a named pipe (FIFO)", "保存先が名前付きパイプ（FIFO）です"},
    {NodeRefusal::kSocket, "Is a socket", "保存先がソケットです"},
    {NodeRefusal::kBlockDevice, "Is a block device", "保存先がブロックデバイスです"},
};

const NodeRefusalWords* FindNodeRefusal(NodeRefusal node) {
  for (const NodeRefusalWords& refusal : kNodeRefusals)
    if (refusal.node == node) return &refusal;
  return nullptr;
}

// The words of the first table that knows the error; an error none knows is
// named by its number, the log giving the system's text for it.
template <std::size_t N>
std::string ReasonFrom(const ErrorWords (&specific)[N], int error, const char* unknown) {
  for (const ErrorWords& entry : specific)
    if (entry.error == error) return Sjis(entry.words);
  for (const ErrorWords& entry : kCommonReasons)
    if (entry.error == error) return Sjis(entry.words);
  // Error 0 gets a fixed text; any other number no table knows fills the unknown format's %d, so
  // error 9999 gives that format with 9999 in it.
  if (error == 0) return Sjis("原因は分かりません");
  std::string text;
  StrFormat(text, Sjis(unknown).c_str(), error);
  return text;
}

}  // namespace

std::string WriteFailureText(const WriteFailure& failure) {
  const NodeRefusalWords* refusal = FindNodeRefusal(failure.node);
  // A close that stopped the save outranks a refused node, which outranks the system's text for
  // the error number.
  std::string text = failure.stoppedByClose ? "stopped as the player closes"
                     : refusal              ? refusal->log
                                            : std::strerror(failure.error);
  // Written 100 of 400 appends " (partly written: 100 of 400 bytes)".
  if (failure.PartlyWritten())
    StrAppendFormat(text, " (partly written: %zu of %zu bytes)", failure.written, failure.total);
  return text;
}

std::string WriteFailureReason(const WriteFailure& failure) {
  // A refused node gives only its own words, with no count of bytes written.
  if (const NodeRefusalWords* refusal = FindNodeRefusal(failure.node)) return Sjis(refusal->box);
  std::string reason = ReasonFrom(kWriteReasons, failure.error, "書き込みに失敗しました（エラー番号 %d）");
  if (failure.PartlyWritten())
    StrAppendFormat(reason, Sjis("\n%zu バイトのうち %zu バイトだけが書き込まれました").c_str(), failure.total,
                    failure.written);
  return reason;
}

std::string ReadFailureReason(const platform::ReadFailure& failure) {
  // A refusal at open outranks the error number.
  switch (failure.refusal) {
    case platform::OpenRefusal::kNotRegularFile:
      return Sjis("通常のファイルではありません");
    case platform::OpenRefusal::kTooLarge:
      return Sjis("ファイルが大きすぎます");
    case platform::OpenRefusal::kNone:
      break;
  }
  return ReasonFrom(kReadReasons, failure.error, "読み込みに失敗しました（エラー番号 %d）");
}

void ShowWriteFailure(const char* fileKind, const std::string& path, const WriteFailure& failure) {
  // A save stopped by the player's close gets no box.
  if (failure.stoppedByClose) return;
  static const std::string format = Sjis("%sファイル %s に書き込めません！\n%s");
  ErrMesBoxf(format.c_str(), Sjis(fileKind).c_str(), path.c_str(), WriteFailureReason(failure).c_str());
}
