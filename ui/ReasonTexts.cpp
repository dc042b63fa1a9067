#include "ui/ReasonTexts.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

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

struct KindText {
  FailureKind kind;
  const char* text;
};

// The engine's failure kinds; kInnerUnpackFailed's %1 is its cause.
constexpr KindText kKindTexts[] = {
    {FailureKind::kNotRegularFile, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不是普通文件")},
    {FailureKind::kEncryptedHeaders, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件头已加密")},
    {FailureKind::kEncryptedCatalogue, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "目录已加密")},
    {FailureKind::kCatalogueTooLarge, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "目录过大")},
    {FailureKind::kDamaged, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文档已损坏")},
    {FailureKind::kUnsupportedKind,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "libarchive 无法读取这类文档")},
    {FailureKind::kUnsafeCatalogue,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "目录无法安全读取（未读取）")},
    {FailureKind::kBadPattern, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "模式无效")},
    {FailureKind::kInnerNotUnpackable,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法从这类压缩文档中解包")},
    {FailureKind::kInnerUnpackFailed,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法解包其中的压缩文档：%1")},
    {FailureKind::kInnerTooLarge,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "超过嵌套压缩文档的大小上限")},
    {FailureKind::kInnerBomb,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "解包后远大于包含它的压缩文档（压缩炸弹？）")},
    {FailureKind::kInnerEncrypted, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "已加密")},
    {FailureKind::kInnerUnreadable,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法解包（已损坏）")},
    {FailureKind::kInnerNotFound, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "解包时找不到")},
    {FailureKind::kInnerNoRoom,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法解包（没有空间存放临时文件）")},
};

QString Translated(const char* text) {
  return QCoreApplication::translate("orvalen::ReasonTexts", text);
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

QString FailureReasonText(const Failure& failure) {
  if (failure.kind == FailureKind::kSystem) return SystemErrorText(failure.error);
  for (const KindText& known : kKindTexts) {
    if (known.kind != failure.kind) continue;
    if (failure.kind == FailureKind::kInnerUnpackFailed) {
      return Translated(known.text).arg(FailureReasonText(failure.cause));
    }
    return Translated(known.text);
  }
  return FailureReasonText(FailureKind::kDamaged);
}

}  // namespace orvalen
