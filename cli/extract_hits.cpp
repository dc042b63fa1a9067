/*
 * Extracts a search's hits, archive by archive, each into a newly made folder, and turns each
 * outcome into a message in English or Chinese. Add groups hits that arrive in a row for the same
 * archive record. Run then takes each group in turn: it makes a fresh folder named from the
 * archive's file name and calls ExtractEntries with the archive's legacy code page for decoding
 * names. Every outcome that is not an extraction is reported through OutcomeMessage, and the
 * folder is removed again if it stayed empty. Prepare is meant to run before Run so the target
 * folder exists, and Run empties the remembered hits when it ends.
 */
#include "cli/extract_hits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/messages.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/temp_folder.h"

namespace orvalen::cli {

namespace {

// One row of the reason table: a reason with its English and Chinese templates, whose %1..%5 are
// filled by ExtractReasonText.
struct ReasonWords {
  ExtractReason reason;
  std::string_view english;
  std::string_view chinese;
};

// %1 is the detail's name, %2 its errno's text, %3 its bytes, %4 its limit, %5 what was found.
constexpr ReasonWords kReasonWords[] = {
    {ExtractReason::kArchiveNotOpened, "can't open the archive: %2", "无法打开压缩文档：%2"},
    {ExtractReason::kArchiveNotRegularFile, "can't open the archive: not a regular file",
     "无法打开压缩文档：不是普通文件"},
    {ExtractReason::kNoDataArchive, "the package holds no data archive",
     "软件包中没有数据压缩文档"},
    {ExtractReason::kCatalogueTooLarge,
     "the archive can't be read: its catalogue is larger than any real one",
     "无法读取压缩文档：其目录大于任何真实的目录"},
    {ExtractReason::kUnsafeCatalogue,
     "the archive can't be read: its catalogue would never finish reading",
     "无法读取压缩文档：其目录永远读不完"},
    {ExtractReason::kFolderNotOpened, "can't open the folder '%1': %2", "无法打开文件夹“%1”：%2"},
    {ExtractReason::kOutOfMemory, "out of memory", "内存不足"},
    {ExtractReason::kAceArchive,
     "ACE archives can't be unpacked here: no unpacker for them is available",
     "无法在此解压 ACE 压缩文档：没有可用的解压程序"},
    {ExtractReason::kUnknownKind, "not an archive of a kind that can be unpacked here",
     "不是可以在此解压的压缩文档类型"},
    {ExtractReason::kArchiveUnreadable, "the archive can't be read: %2", "无法读取压缩文档：%2"},
    {ExtractReason::kUnreadableBeforeEntry, "the archive can't be read as far as this entry: %2",
     "压缩文档在这个条目之前就无法读取：%2"},
    {ExtractReason::kEntryHeaderUnreadable, "the entry can't be read: %2", "无法读取条目：%2"},
    {ExtractReason::kNoSuchEntry, "no entry of that name in the archive",
     "压缩文档中没有这个名称的条目"},
    {ExtractReason::kNoTempFolder, "can't make a temporary folder: %2", "无法建立临时文件夹：%2"},
    {ExtractReason::kAborted, "stopped", "已中止"},
    {ExtractReason::kEmptyName, "the name is empty", "名称为空"},
    {ExtractReason::kAbsolutePath, "an absolute path; not written", "绝对路径，未写入"},
    {ExtractReason::kDrivePath, "a path with a drive; not written", "带驱动器的路径，未写入"},
    {ExtractReason::kParentPath, "a path with \"..\" that leads out of the folder; not written",
     "路径中的“..”会离开文件夹，未写入"},
    {ExtractReason::kHardLink, "a hard link to '%1'; links are not created",
     "指向“%1”的硬链接，不建立链接"},
    {ExtractReason::kSymbolicLink, "a symbolic link to '%1'; links are not created",
     "指向“%1”的符号链接，不建立链接"},
    {ExtractReason::kUnnamedLink, "a symbolic link; links are not created", "符号链接，不建立链接"},
    {ExtractReason::kSpecialFile, "a device, pipe or socket; not created",
     "设备、管道或套接字，未建立"},
    {ExtractReason::kEncryptionUnsupported,
     "encrypted, and this kind of archive can't be decrypted here",
     "已加密，这类压缩文档无法在此解密"},
    {ExtractReason::kPasswordNeeded, "encrypted, and no password was given; nothing was written",
     "已加密，没有输入密码；未写入任何内容"},
    {ExtractReason::kWrongPassword, "the password is wrong; nothing was written",
     "密码不正确；未写入任何内容"},
    {ExtractReason::kWrongPasswordOrDamaged,
     "the password is wrong, or the data is damaged; nothing was written",
     "密码不正确，或数据已损坏；未写入任何内容"},
    {ExtractReason::kMethodUnsupported,
     "its compression method or encryption can't be unpacked here; nothing was written",
     "它的压缩方法或加密方式无法在此解压；未写入任何内容"},
    {ExtractReason::kDataUnreadable, "the data can't be read: %2; nothing was written",
     "无法读取数据：%2；未写入任何内容"},
    {ExtractReason::kBadOffset, "the data can't be read: bad offset", "无法读取数据：偏移量无效"},
    {ExtractReason::kClaimsOverLimit,
     "claims %3, more than the %4 this archive may still unpack to; not written",
     "声称有 %3，超过这个压缩文档还可解压的 %4，未写入"},
    {ExtractReason::kNeedsMoreThanFree, "needs %3, more than the file system has free; not written",
     "需要 %3，超过文件系统的可用空间，未写入"},
    {ExtractReason::kUnpacksOverLimit,
     "unpacks to more than the %4 this archive may still unpack to; stopped and removed",
     "解压后超过这个压缩文档还可解压的 %4，已停止并删除"},
    {ExtractReason::kUnpacksOverClaim, "unpacks to more than the %3 it claims; stopped and removed",
     "解压后超过它声称的 %3，已停止并删除"},
    {ExtractReason::kDiskNearlyFull,
     "the file system is nearly full; stopped before filling it and removed",
     "文件系统快满了，在写满之前已停止并删除"},
    {ExtractReason::kWriteFailed, "%2; the partial file was removed", "%2；不完整的文件已删除"},
    {ExtractReason::kSystemError, "%2", "%2"},
    {ExtractReason::kFolderNotMade, "can't make the folder '%1': %2", "无法建立文件夹“%1”：%2"},
    {ExtractReason::kPathThroughFile, "its path goes through '%1', a file extracted before",
     "它的路径经过之前解压的文件“%1”"},
    {ExtractReason::kLinkOnPath,
     "'%1' on its path is a symbolic link already there; it is not followed",
     "路径上的“%1”是已有的符号链接，不会跟随"},
    {ExtractReason::kOtherOnPath, "'%1' on its path is %5 already there", "路径上的“%1”是已有的%5"},
    {ExtractReason::kFolderBefore, "a folder of the same name was extracted before",
     "之前已解压同名的文件夹"},
    {ExtractReason::kSameNameBefore,
     "an entry of the same name was extracted before; the first is kept",
     "之前已解压同名的条目，保留第一个"},
    {ExtractReason::kCaseVariantBefore,
     "differs only in case from '%1', extracted before; the first is kept",
     "与之前解压的“%1”只差大小写，保留第一个"},
    {ExtractReason::kFileThere, "a file of that name is already there; not overwritten",
     "已有同名文件，未覆盖"},
    {ExtractReason::kOtherThere, "%5 of that name is already there; it is kept",
     "已有同名的%5，已保留"},
    {ExtractReason::kFileNotCreated, "can't create a file in '%1': %2", "无法在“%1”中建立文件：%2"},
    {ExtractReason::kTakenMeanwhile, "something else took its place meanwhile; it is kept",
     "其间有别的东西占了它的位置，已保留"},
    {ExtractReason::kAppearedMeanwhile, "%5 of that name appeared meanwhile; not overwritten",
     "其间出现了同名的%5，未覆盖"},
};

// Gives the words for %5, what was found at a path. kNothing, and any value the switch does not
// name, fall through to "something".
std::string FoundText(TextLanguage language, FoundKind found) {
  const bool chinese = language == TextLanguage::kChinese;
  switch (found) {
    case FoundKind::kFile:
      return chinese ? "文件" : "a file";
    case FoundKind::kFolder:
      return chinese ? "文件夹" : "a folder";
    case FoundKind::kLink:
      return chinese ? "符号链接" : "a symbolic link";
    case FoundKind::kSpecial:
      return chinese ? "特殊文件" : "a special file";
    case FoundKind::kNothing:
      break;
  }
  return chinese ? "别的东西" : "something";
}

// Gives a plain decimal count with its unit, so 4096 gives "4096 bytes", with no scaling to KiB or
// MiB.
std::string BytesText(TextLanguage language, std::uint64_t bytes) {
  return std::to_string(bytes) + (language == TextLanguage::kChinese ? " 字节" : " bytes");
}

}  // namespace

// Finds the outcome's reason by a linear search of the table. All five fillers are built every
// time, though most templates use one or none. A reason missing from the table gives an empty
// string.
std::string ExtractReasonText(TextLanguage language, const ExtractOutcome& outcome) {
  const ExtractDetail& detail = outcome.detail;
  for (const ReasonWords& words : kReasonWords) {
    if (words.reason != outcome.reason) continue;
    const bool chinese = language == TextLanguage::kChinese;
    // An errno of 0 is libarchive finding the archive's own bytes at fault.
    const std::string error = detail.error != 0 ? std::strerror(detail.error)
                              : chinese         ? "已损坏"
                                                : "damaged";
    // The filler order matches the table's key: name, error text, bytes, limit, found.
    return Filled(chinese ? words.chinese : words.english,
                  {detail.name, error, BytesText(language, detail.bytes),
                   BytesText(language, detail.limit), FoundText(language, detail.found)});
  }
  return {};
}

// On success the outcome's path follows "extracted to". Anything else gets the reason text, so one
// line is complete whatever happened.
std::string OutcomeMessage(TextLanguage language, std::string_view archivePath,
                           const ExtractOutcome& outcome) {
  std::string message(archivePath);
  message += ": ";
  message += outcome.entry;
  message += ": ";
  message +=
      outcome.status == ExtractStatus::kExtracted
          ? (language == TextLanguage::kChinese ? "已解压到 " : "extracted to ") + outcome.path
          : ExtractReasonText(language, outcome);
  return message;
}

// Worked example: "/x/backup.tar.gz" gives name "backup.tar.gz", then stem "backup.tar", and
// ".tar" matches ignoring case, giving "backup". "a.b.zip" gives "a.b", since ".b" is not ".tar".
std::string ArchiveFolderName(std::string_view archivePath) {
  const std::size_t slash = archivePath.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? archivePath : archivePath.substr(slash + 1);
  std::string_view stem = name;
  const std::size_t dot = stem.rfind('.');
  // Because dot != 0 is required, a name like ".profile" is kept whole rather than cut to nothing.
  if (dot != std::string_view::npos && dot != 0) stem = stem.substr(0, dot);
  // "backup.tar.gz" becomes "backup", as "backup.tgz" does.
  const std::size_t inner = stem.rfind('.');
  if (inner != std::string_view::npos && inner != 0 &&
      EqualsIgnoringAsciiCase(stem.substr(inner), ".tar")) {
    stem = stem.substr(0, inner);
  }
  return std::string(stem.empty() ? name : stem);
}

// A path that already exists succeeds only when it is a folder. Any other existing thing gives a
// localized "not a folder". Only a missing path (ENOENT) is created, with mode 0777 less the
// umask. Any other stat error, or a failed mkdir, leaves strerror of that call's errno.
bool HitExtractor::Prepare(std::string* error) const {
  struct stat st {};
  if (::stat(folder_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = Message(MessageLanguageFromEnvironment(), "not a folder");
    return false;
  }
  if (errno == ENOENT && ::mkdir(folder_.c_str(), 0777) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

void HitExtractor::Add(const std::shared_ptr<const ArchiveRecord>& archive,
                       std::string_view entry) {
  // Comparing shared_ptrs compares the record's identity, so a group ends whenever the archive
  // changes. Hits of one archive split by another's become two groups and two folders. The 0
  // builds an empty entry list.
  if (hits_.empty() || hits_.back().first != archive) hits_.emplace_back(archive, 0);
  hits_.back().second.emplace_back(entry);
}

// aborted may be empty here. It is checked before each archive and passed to ExtractEntries
// through the callbacks. Failures count folders that could not be made as well as entries not
// extracted.
std::size_t HitExtractor::Run(const std::function<void(const std::string&)>& report,
                              const std::function<bool()>& aborted) {
  std::size_t failures = 0;
  ExtractCallbacks callbacks;
  callbacks.aborted = aborted;
  for (const auto& [archive, entries] : hits_) {
    if (aborted && aborted()) break;
    std::string error;
    // made is the name of the newly made folder, which is joined to folder_ below. Without it the
    // archive's entries are skipped and counted as one failure.
    const std::optional<std::string> made =
        MakeFreshFolder(folder_, ArchiveFolderName(archive->path), &error);
    if (!made) {
      report(Message(MessageLanguageFromEnvironment(), "%1: can't make a folder for it: %2",
                     {archive->path, error}));
      ++failures;
      continue;
    }
    const std::string destination = folder_ + "/" + *made;
    ExtractOptions options;
    // The entries are found by the names the search listed: a name stored in no stated code
    // page is read in the one the listing read it in.
    options.decodeName = LegacyNameDecoder(archive->legacyCodePage);
    for (const ExtractOutcome& outcome :
         ExtractEntries(archive->path, entries, destination, options, callbacks)) {
      // Only failures are reported, so a fully successful run prints nothing and returns 0.
      if (outcome.status == ExtractStatus::kExtracted) continue;
      report(OutcomeMessage(MessageLanguageFromEnvironment(), archive->path, outcome));
      ++failures;
    }
    // A folder for an archive that gave nothing would only mislead.
    ::rmdir(destination.c_str());
  }
  // Clearing the hits means a second Run does nothing until more hits are added. Hits not reached
  // before an abort are dropped too.
  hits_.clear();
  return failures;
}

}  // namespace orvalen::cli
