#include "ui/ReasonTexts.h"

#include <cerrno>
#include <cstring>

#include "readers/matches.h"

namespace orvalen {

namespace {

struct SystemError {
  int code;
  const char* text;
};

// The errors opening, reading or writing a file gives in practice.
constexpr SystemError kSystemErrors[] = {
    {EACCES, "权限被拒绝"},
    {EPERM, "不允许的操作"},
    {ENOENT, "没有那个文件或目录"},
    {EIO, "输入/输出错误"},
    {EISDIR, "是一个目录"},
    {ENOTDIR, "不是目录"},
    {ELOOP, "符号链接的层数过多"},
    {ENAMETOOLONG, "文件名过长"},
    {EMFILE, "打开的文件过多"},
    {ENFILE, "系统中打开的文件过多"},
    {ENOSPC, "设备上没有空间"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "只读文件系统"},
    {EFBIG, "文件过大"},
    {ENXIO, "没有那个设备或地址"},
    {ENODEV, "没有那个设备"},
    {ETXTBSY, "文本文件忙"},
    {EBUSY, "设备或资源忙"},
    {EAGAIN, "资源暂时不可用"},
    {EINTR, "被中断的系统调用"},
    {EINVAL, "无效的参数"},
    {ENOMEM, "无法分配内存"},
    {EOVERFLOW, "数值超出数据类型的范围"},
    {EEXIST, "文件已存在"},
    {ESTALE, "过期的文件句柄"},
};

struct OwnReason {
  std::string_view english;
  const char* text;
};

// The engine's own words for an archive it can't list.
constexpr OwnReason kOwnReasons[] = {
    {"not a regular file", "不是普通文件"},
    {kProblemEncryptedHeaders, "文件头已加密"},
    {kProblemEncryptedCatalogue, "目录已加密"},
    {kProblemCatalogueTooLarge, "目录过大"},
    {kProblemDamaged, "文档已损坏"},
};

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString SystemErrorText(int code) {
  for (const SystemError& error : kSystemErrors) {
    if (error.code == code) return QString::fromUtf8(error.text);
  }
  return QString::fromUtf8("系统错误 %1（%2）")
      .arg(code)
      .arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString FailureReasonText(std::string_view reason) {
  for (const OwnReason& own : kOwnReasons) {
    if (own.english == reason) return QString::fromUtf8(own.text);
  }
  // The engine gives the system's error text (strerror) of the process's own language.
  for (const SystemError& error : kSystemErrors) {
    if (reason == std::strerror(error.code)) return QString::fromUtf8(error.text);
  }
  return FromUtf8(reason);
}

}  // namespace orvalen
