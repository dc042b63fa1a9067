#include "ui/ReasonTexts.h"

#include <QCoreApplication>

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
    {EACCES, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "权限被拒绝")},
    {EPERM, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不允许的操作")},
    {ENOENT, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "没有那个文件或目录")},
    {EIO, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "输入/输出错误")},
    {EISDIR, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "是一个目录")},
    {ENOTDIR, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不是目录")},
    {ELOOP, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "符号链接的层数过多")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件名过长")},
    {EMFILE, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "打开的文件过多")},
    {ENFILE, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "系统中打开的文件过多")},
    {ENOSPC, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "设备上没有空间")},
    {EDQUOT, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "超出磁盘配额")},
    {EROFS, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "只读文件系统")},
    {EFBIG, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件过大")},
    {ENXIO, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "没有那个设备或地址")},
    {ENODEV, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "没有那个设备")},
    {ETXTBSY, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文本文件忙")},
    {EBUSY, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "设备或资源忙")},
    {EAGAIN, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "资源暂时不可用")},
    {EINTR, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "被中断的系统调用")},
    {EINVAL, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无效的参数")},
    {ENOMEM, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法分配内存")},
    {EOVERFLOW, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "数值超出数据类型的范围")},
    {EEXIST, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件已存在")},
    {ESTALE, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "过期的文件句柄")},
};

struct OwnReason {
  std::string_view english;
  const char* text;
};

// The engine's own words for an archive it can't list.
constexpr OwnReason kOwnReasons[] = {
    {"not a regular file", QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不是普通文件")},
    {kProblemEncryptedHeaders, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件头已加密")},
    {kProblemEncryptedCatalogue, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "目录已加密")},
    {kProblemCatalogueTooLarge, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "目录过大")},
    {kProblemDamaged, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文档已损坏")},
};

QString Translated(const char* text) {
  return QCoreApplication::translate("orvalen::ReasonTexts", text);
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString SystemErrorText(int code) {
  for (const SystemError& error : kSystemErrors) {
    if (error.code == code) return Translated(error.text);
  }
  return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "系统错误 %1（%2）"))
      .arg(code)
      .arg(QString::fromLocal8Bit(std::strerror(code)));
}

QString FailureReasonText(std::string_view reason) {
  for (const OwnReason& own : kOwnReasons) {
    if (own.english == reason) return Translated(own.text);
  }
  // The engine gives the system's error text (strerror) of the process's own language.
  for (const SystemError& error : kSystemErrors) {
    if (reason == std::strerror(error.code)) return Translated(error.text);
  }
  return FromUtf8(reason);
}

}  // namespace orvalen
