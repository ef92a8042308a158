#include "library/util/FileFailure.h"

#include <cerrno>
#include <cstring>

#include "library/util/MesBox.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"

namespace {

std::string UnknownReason(int error) { return error ? std::strerror(error) : Sjis("原因は分かりません"); }
std::string NameTooLong() { return Sjis("ファイル名が長すぎます"); }

// The nodes a save refuses, with the words of the log and of the box.
struct NodeRefusalWords {
  int error;
  const char* log;
  const char* box;
};
constexpr NodeRefusalWords kNodeRefusals[] = {
    {kErrIsFifo, "Is a named pipe (FIFO)", "保存先が名前付きパイプ（FIFO）です"},
    {kErrIsSocket, "Is a socket", "保存先がソケットです"},
    {kErrIsBlockDevice, "Is a block device", "保存先がブロックデバイスです"},
};

const NodeRefusalWords* FindNodeRefusal(int error) {
  for (const NodeRefusalWords& refusal : kNodeRefusals)
    if (refusal.error == error) return &refusal;
  return nullptr;
}

}  // namespace

std::string WriteFailureText(int error) {
  const NodeRefusalWords* refusal = FindNodeRefusal(error);
  return refusal ? refusal->log : std::strerror(error);
}

std::string WriteFailureReason(int error) {
  if (const NodeRefusalWords* refusal = FindNodeRefusal(error)) return Sjis(refusal->box);
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return Sjis("書き込みが許可されていません");
    case ENOSPC:
    case EDQUOT:
      return Sjis("ディスクの空きが足りません");
    case EFBIG:
      return Sjis("ファイルの大きさの上限を超えました");
    case EISDIR:
      return Sjis("同じ名前のフォルダがあります");
    case EAGAIN:
      return Sjis("保存先のデバイスが書き込みを受け付けません");
    case ENOENT:
    case ENOTDIR:
      return Sjis("保存先のフォルダがありません");
    case ENAMETOOLONG:
      return NameTooLong();
    default:
      return UnknownReason(error);
  }
}

std::string ReadFailureReason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return Sjis("読み込みが許可されていません");
    case ENOENT:
    case ENOTDIR:
      return Sjis("ファイルがありません");
    case EISDIR:
      return Sjis("フォルダです");
    case platform::kNotRegularFile:
      return Sjis("通常のファイルではありません");
    case ENAMETOOLONG:
      return NameTooLong();
    default:
      return UnknownReason(error);
  }
}

void ShowWriteFailure(const char* fileKind, const std::string& path, int error) {
  static const std::string format = Sjis("%sファイル %s に書き込めません！\n%s");
  ErrMesBoxf(format.c_str(), Sjis(fileKind).c_str(), path.c_str(), WriteFailureReason(error).c_str());
}
