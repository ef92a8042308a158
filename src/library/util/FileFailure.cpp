#include "library/util/FileFailure.h"

#include <cerrno>
#include <cstring>

#include "library/util/MesBox.h"
#include "library/util/Text.h"
#include "platform/HostPath.h"

namespace {

std::string UnknownReason(int error) { return error ? std::strerror(error) : Sjis("原因は分かりません"); }
std::string NameTooLong() { return Sjis("ファイル名が長すぎます"); }

}  // namespace

std::string WriteFailureReason(int error) {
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
