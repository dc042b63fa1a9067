#include "ui/ReasonTexts.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <string_view>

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

struct ExtractText {
  ExtractReason reason;
  const char* text;
};

// Why an entry was not extracted, where the reason says more than the status. %1 is the detail's
// name, %2 its errno's text, %3 its bytes, %4 its limit, %5 what was found.
constexpr ExtractText kExtractTexts[] = {
    {ExtractReason::kArchiveNotOpened,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法打开压缩文档：%2")},
    {ExtractReason::kArchiveNotRegularFile,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法打开压缩文档：不是普通文件")},
    {ExtractReason::kNoDataArchive,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "软件包中没有数据压缩文档")},
    {ExtractReason::kCatalogueTooLarge,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取压缩文档：其目录大于任何真实的目录")},
    {ExtractReason::kUnsafeCatalogue,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取压缩文档：其目录永远读不完")},
    {ExtractReason::kFolderNotOpened,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法打开文件夹“%1”：%2")},
    {ExtractReason::kOutOfMemory, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "内存不足")},
    {ExtractReason::kAceArchive,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法在此解压 ACE 压缩文档：没有可用的解压程序")},
    {ExtractReason::kUnknownKind,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不是可以在此解压的压缩文档类型")},
    {ExtractReason::kArchiveUnreadable,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取压缩文档：%2")},
    {ExtractReason::kUnreadableBeforeEntry,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "压缩文档在这个条目之前就无法读取：%2")},
    {ExtractReason::kEntryHeaderUnreadable,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取条目：%2")},
    {ExtractReason::kNoTempFolder,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法建立临时文件夹：%2")},
    {ExtractReason::kEmptyName, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "名称为空")},
    {ExtractReason::kAbsolutePath, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "绝对路径，未写入")},
    {ExtractReason::kDrivePath,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "带驱动器的路径，未写入")},
    {ExtractReason::kParentPath,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "路径中的“..”会离开文件夹，未写入")},
    {ExtractReason::kHardLink,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "指向“%1”的硬链接，不建立链接")},
    {ExtractReason::kSymbolicLink,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "指向“%1”的符号链接，不建立链接")},
    {ExtractReason::kUnnamedLink,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "符号链接，不建立链接")},
    {ExtractReason::kSpecialFile,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "设备、管道或套接字，未建立")},
    {ExtractReason::kEncryptionUnsupported,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "已加密，这类压缩文档无法在此解密")},
    {ExtractReason::kWrongPasswordOrDamaged,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "密码不正确，或数据已损坏；未写入任何内容")},
    {ExtractReason::kMethodUnsupported,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                       "它的压缩方法或加密方式无法在此解压；未写入任何内容")},
    {ExtractReason::kDataUnreadable,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取数据：%2；未写入任何内容")},
    {ExtractReason::kBadOffset,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法读取数据：偏移量无效")},
    {ExtractReason::kClaimsOverLimit,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "声称有 %3，超过这个压缩文档还可解压的 %4，未写入")},
    {ExtractReason::kNeedsMoreThanFree,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "需要 %3，超过文件系统的可用空间，未写入")},
    {ExtractReason::kUnpacksOverLimit,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                       "解压后超过这个压缩文档还可解压的 %4，已停止并删除")},
    {ExtractReason::kUnpacksOverClaim,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "解压后超过它声称的 %3，已停止并删除")},
    {ExtractReason::kDiskNearlyFull,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件系统快满了，在写满之前已停止并删除")},
    {ExtractReason::kWriteFailed,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "%2；不完整的文件已删除")},
    {ExtractReason::kSystemError, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "%2")},
    {ExtractReason::kFolderNotMade,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法建立文件夹“%1”：%2")},
    {ExtractReason::kPathThroughFile,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "它的路径经过之前解压的文件“%1”")},
    {ExtractReason::kLinkOnPath,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "路径上的“%1”是已有的符号链接，不会跟随")},
    {ExtractReason::kOtherOnPath,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "路径上的“%1”是已有的%5")},
    {ExtractReason::kFolderBefore,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "之前已解压同名的文件夹")},
    {ExtractReason::kSameNameBefore,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "之前已解压同名的条目，保留第一个")},
    {ExtractReason::kCaseVariantBefore,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "与之前解压的“%1”只差大小写，保留第一个")},
    {ExtractReason::kOtherThere, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "已有同名的%5，已保留")},
    {ExtractReason::kFileNotCreated,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "无法在“%1”中建立文件：%2")},
    {ExtractReason::kTakenMeanwhile,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "其间有别的东西占了它的位置，已保留")},
    {ExtractReason::kAppearedMeanwhile,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "其间出现了同名的%5，未覆盖")},
};

struct StepText {
  IndexStep step;
  const char* text;
};

// What the index was doing when SQLite failed.
constexpr StepText kStepTexts[] = {
    {IndexStep::kBeginningRead, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "开始读取")},
    {IndexStep::kBeginningWrite, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "开始写入")},
    {IndexStep::kStartingToWrite, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "开始写入")},
    {IndexStep::kListingArchives, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "列出压缩文档")},
    {IndexStep::kReadingCatalogues, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "读取目录")},
    {IndexStep::kReadingCatalogue, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "读取一个目录")},
    {IndexStep::kReplacingCatalogue, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "替换目录")},
    {IndexStep::kFindingArchive, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "查找压缩文档")},
    {IndexStep::kStoringArchive, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "存储压缩文档")},
    {IndexStep::kStoringCatalogue, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "存储目录")},
    {IndexStep::kWriting, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "写入")},
    {IndexStep::kCompacting, QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "整理索引文件")},
    {IndexStep::kForgettingArchives,
     QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "移除已不在的压缩文档")},
};

QString Translated(const char* text) {
  return QCoreApplication::translate("orvalen::ReasonTexts", text);
}

QString FoundText(FoundKind found) {
  switch (found) {
    case FoundKind::kFile:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件"));
    case FoundKind::kFolder:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "文件夹"));
    case FoundKind::kLink:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "符号链接"));
    case FoundKind::kSpecial:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "特殊文件"));
    case FoundKind::kNothing:
      break;
  }
  return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "别的东西"));
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString BytesText(std::uint64_t bytes) {
  return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "%1 字节")).arg(bytes);
}

// The pattern with %1..%9 replaced in one pass, so a value holding "%2" stays as it is.
QString Filled(const QString& pattern, const QStringList& values) {
  QString text;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
    const int index = next.digitValue() - 1;
    if (pattern[i] == '%' && index >= 0 && index < values.size()) {
      text += values[index];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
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

QString IndexReasonText(const IndexProblem& problem) {
  switch (problem.Reason()) {
    case IndexProblemKind::kFolderNotMade:
    case IndexProblemKind::kNotOpened:
      return SystemErrorText(problem.error);
    case IndexProblemKind::kSqlite: {
      // SQLite's own words, in English whatever the language.
      const QString words = FromUtf8(SqliteCodeText(problem.sqliteCode));
      for (const StepText& known : kStepTexts) {
        if (known.step == problem.step) {
          return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "%1（%2）"))
              .arg(words, Translated(known.text));
        }
      }
      return words;
    }
    case IndexProblemKind::kNotAnIndex:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "不是 Orvalen 索引"));
    case IndexProblemKind::kUnknownLayout:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "本版本无法读取的索引布局（%1）"))
          .arg(problem.layout);
    case IndexProblemKind::kCheckFailed:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "已损坏（%1）"))
          .arg(FromUtf8(problem.check));
    default:
      return {};
  }
}

QString IndexProblemText(const IndexProblem& problem) {
  const QString path = FromUtf8(problem.path);
  switch (problem.kind) {
    case IndexProblemKind::kNoLocation:
      return Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                                          "没有索引文件（请设置 XDG_CACHE_HOME 或 HOME）"));
    case IndexProblemKind::kSetAside:
      return Filled(Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                                                 "索引 %1 无法使用（%2）；已移到 %3 并重新建立")),
                    {path, IndexReasonText(problem), FromUtf8(problem.aside)});
    case IndexProblemKind::kNotSetAside:
      return Filled(Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                                                 "索引 %1 无法使用（%2）；无法把它移开（%3）")),
                    {path, IndexReasonText(problem), SystemErrorText(problem.error)});
    case IndexProblemKind::kOutdatedRemade:
      return Filled(
          Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts",
                                       "索引 %1 由旧版 Orvalen 建立（布局 %2）；已重新建立")),
          {path, QString::number(problem.layout)});
    default:
      return Filled(Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "%1：%2")),
                    {path, IndexReasonText(problem)});
  }
}

QString ExtractReasonText(const ExtractOutcome& outcome) {
  const ExtractDetail& detail = outcome.detail;
  for (const ExtractText& known : kExtractTexts) {
    if (known.reason != outcome.reason) continue;
    // An errno of 0 is libarchive finding the archive's own bytes at fault.
    const QString error = detail.error != 0
                              ? SystemErrorText(detail.error)
                              : Translated(QT_TRANSLATE_NOOP("orvalen::ReasonTexts", "已损坏"));
    return Filled(Translated(known.text),
                  {QString::fromStdString(detail.name), error, BytesText(detail.bytes),
                   BytesText(detail.limit), FoundText(detail.found)});
  }
  return {};
}

}  // namespace orvalen
