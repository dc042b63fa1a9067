// orvalen-find: the search engine from the terminal.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/extract_hits.h"
#include "cli/index_commands.h"
#include "cli/kind_words.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "core/text.h"
#include "print/printer.h"
#include "print/summary.h"
#include "readers/names.h"
#include "search/filters.h"
#include "search/kinds.h"
#include "search/rows.h"
#include "search/walk.h"
#include "version.h"

namespace orvalen::cli {

namespace {

// Exit statuses: 0 when at least one hit was printed, 1 when the search ran cleanly but found
// nothing, 2 for usage errors and any failure.
constexpr int kExitFound = 0;
constexpr int kExitNothing = 1;
constexpr int kExitTrouble = 2;
// Follows the shell convention of 128 plus the signal number. It is returned only when extraction
// was stopped by SIGINT, SIGTERM or SIGHUP.
constexpr int kExitInterrupted = 128 + SIGINT;
// Upper bound that --threads accepts. The usage message quotes it, so changing it changes the
// message as well.
constexpr unsigned kMaxReaderThreads = 64;
// --kind all: every kind of the table; no kind has that name.
constexpr std::string_view kAllKindsName = "all";

// The help text is split around the list of kinds, which Usage builds between these two parts from
// the kinds table.
constexpr const char* kUsageHead =
    "Usage: orvalen-find [options] PATTERN [FOLDER]\n"
    "Finds files or folders inside archives under FOLDER (default: the current folder),\n"
    "reading only the archives' catalogues. PATTERN matches the last component of each\n"
    "entry's path: '*' any run of characters, '?' one character; case of ASCII letters\n"
    "is ignored.\n"
    "\n"
    "Options:\n"
    "  -k, --kind KIND   archive kinds to search (below): one (default zip),\n"
    "                    a comma-separated list, or all\n"
    "  -d, --folders     list folders inside archives instead of files\n"
    "  -n, --no-recurse  search FOLDER only, not the folders below it\n"
    "  -e, --regex       PATTERN is a regular expression (RE2 syntax, linear time),\n"
    "                    found anywhere in the name unless anchored with ^ and $\n"
    "  -p, --path        PATTERN matches the entry's whole path inside the archive:\n"
    "                    '/' and '\\' both separate folders; in a glob '*' and '?'\n"
    "                    stay inside one name and '**' spans any number of folders\n"
    "      --case-sensitive\n"
    "                    ASCII letters must match in case too (PATTERN, --exclude)\n"
    "      --exclude GLOB\n"
    "                    skip folders and archive files matching GLOB: a name at any\n"
    "                    depth, or with a '/' inside a path below FOLDER; a '/' at\n"
    "                    the end keeps it to folders; may be given more than once\n"
    "      --max-archive-size SIZE\n"
    "                    skip archives bigger than SIZE (bytes, or with k, M, G, T);\n"
    "                    the summary counts them as skipped\n"
    "      --max-depth N examine archives at most N folder levels down (1: only\n"
    "                    FOLDER's own archives)\n"
    "      --min-size SIZE\n"
    "                    keep hits of at least SIZE unpacked bytes (bytes, or with\n"
    "                    k, M, G, T in either case: powers of 1024)\n"
    "      --max-size SIZE\n"
    "                    keep hits of at most SIZE unpacked bytes\n"
    "      --newer WHEN  keep hits modified at or after WHEN: a date (2024-01-31,\n"
    "                    from its midnight), a date and time (2024-01-31T12:00 or\n"
    "                    T12:00:30; local time unless Z or an offset such as +02:00\n"
    "                    follows), or a duration back from now (30d; s, m, h, d, w)\n"
    "      --older WHEN  keep hits modified before WHEN\n"
    "                    These four read each hit's size and time from the archive's\n"
    "                    catalogue: a hit whose archive gives no size or no time is\n"
    "                    kept, and so are folder hits (-d), which carry neither.\n"
    "                    Hits answered from the index are kept the same way, by the\n"
    "                    details it keeps; --update-index refuses them.\n"
    "  -l, --long        print the five columns of a result row, tab-separated:\n"
    "                    name, archive, modified (UTC), size, folder in the archive\n"
    "      --json        print one JSON object per hit, with the entry's own size,\n"
    "                    packed size, time (ISO 8601, UTC), encryption and method\n"
    "  -0, --null        print names as they are, each field followed by a NUL byte\n"
    "                    (archive and entry, or the five columns with -l), for scripts\n"
    "      --encoding NAME\n"
    "                    the code page of names an archive stores without saying\n"
    "                    which: auto (the default) detects it per archive; or any\n"
    "                    name iconv knows, such as CP437, CP866, SHIFT_JIS, GB18030\n"
    "  -s, --summary     print the completion summary on stderr at the end\n"
    "  -j, --threads N   read up to N archives at once (default: one per processor;\n"
    "                    1 reads them in turn); the hits come out in the same order\n"
    "                    either way. A search through the index reads in turn\n"
    "      --nested[=DEPTH]\n"
    "                    also search the archives inside archives (an entry named\n"
    "                    like a kind searched whose first bytes agree), DEPTH levels\n"
    "                    down (default 1, at most 8); a stored inner archive is read\n"
    "                    in place, a compressed one unpacked to memory or to an\n"
    "                    unnamed temporary file\n"
    "      --nested-limit SIZE\n"
    "                    unpack inner archives to at most SIZE bytes in all (bytes,\n"
    "                    or with k, M, G; default 256M); a larger one, or one that\n"
    "                    unpacks to over 100 times the archive holding it (and over\n"
    "                    4M), is named on stderr and not read\n"
    "  -x, --extract-to DIR\n"
    "                    also extract every hit under DIR (made when missing), each\n"
    "                    archive into a new folder named after it; nothing is written\n"
    "                    outside DIR and nothing there is replaced\n"
    "      --index       answer archives unchanged since an earlier search through\n"
    "                    the index from the index (the walk still runs, so new,\n"
    "                    changed and removed archives are seen; same answers as\n"
    "                    without it), and keep the catalogues read in it\n"
    "      --index-only  answer from the index alone, without walking FOLDER: fast on\n"
    "                    slow trees, but it may be stale (like locate): archives\n"
    "                    added, changed or removed since the index last saw them\n"
    "                    are answered as they were then\n"
    "      --update-index FOLDER...\n"
    "                    (re)build the index for these folders (all kinds unless -k\n"
    "                    is given), like updatedb; no PATTERN\n"
    "      --index-file PATH\n"
    "                    the index to use (default $XDG_CACHE_HOME/orvalen/index.sqlite)\n"
    "  -h, --help        show this help\n"
    "      --version     show the version\n"
    "\n"
    "Kinds: a file is examined when its name ends in one of the kind's extensions\n"
    "(ignoring case) and its first bytes agree.\n";
constexpr const char* kUsageTail =
    "\n"
    "Default output: the archive's path, a tab, the entry's path inside it (\"\\\" between\n"
    "components). Control characters, Unicode format characters (such as U+202E) and\n"
    "bytes that are not UTF-8 are printed as \\xNN. In JSON, a text that is not UTF-8 is\n"
    "{\"bytes\": BASE64 of its bytes}.\n"
    "A hit inside an inner archive shows the chain: each inner archive's path followed\n"
    "by two backslashes, then the path inside it (outer.zip<TAB>inner.zip\\\\docs\\a.txt);\n"
    "with --json, \"archives\" lists the archive file and the inner archives in order.\n"
    "Archives that cannot be read, or only in part (damaged), are named on stderr and the\n"
    "search goes on.\n"
    "Messages and the summary are in Chinese when LC_ALL, LC_MESSAGES or LANG (the first\n"
    "set) starts with zh, in English otherwise; the hits never change with the language.\n"
    "\n"
    "Exit status: 0 when something was found, 1 when nothing was, 2 on a usage error (a\n"
    "bad regular expression among them), when FOLDER cannot be searched, when an archive\n"
    "could not be read, when a hit could not be extracted (each such hit is named on\n"
    "stderr with the reason) or when the output could not be written.\n";

// The help text; its list of kinds is written from the table of kinds.
std::string Usage() {
  // Kind names are padded to this width after a two-space indent, so descriptions and extension
  // lines start at column 12. Extension lines are wrapped to stay within kLineWidth.
  constexpr std::size_t kNameWidth = 10;
  constexpr std::size_t kLineWidth = 78;
  std::string text = kUsageHead;
  // Writes one indented row. resize pads a short name with spaces up to column 12; a longer name
  // would be cut, not widened.
  const auto add = [&text](std::string_view name, std::string_view words) {
    std::string line = "  " + std::string(name);
    line.resize(2 + kNameWidth, ' ');
    text += line + std::string(words) + "\n";
  };
  for (const ArchiveKindInfo& kind : ArchiveKinds()) {
    add(kind.name, KindDescription(kind.name));
    std::string line;
    for (std::string_view extension : kind.extensions) {
      // Wraps before the next extension would push the row past 78 columns. Example: 60 characters
      // already on the row plus " .tar.gz" gives 2+10+60+1+7 = 80 > 78, so the row is written and
      // ".tar.gz" starts a new one. The !line.empty() test keeps an overlong single extension on
      // its own row instead of writing an empty one.
      if (!line.empty() && 2 + kNameWidth + line.size() + 1 + extension.size() > kLineWidth) {
        add("", line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + std::string(extension);
    }
    add("", line);
  }
  // "all" is listed after the real kinds because it is not in the table; ParseKinds recognises it
  // separately.
  add(kAllKindsName, "every kind above, in one walk");
  text += kUsageTail;
  return text;
}

// "zip, rar, ace, cab, ... or all", for the message about an unknown kind.
std::string KindNames() {
  std::string text;
  // Built from the same table as Usage, so the error message and the help stay in step when a kind
  // is added.
  for (const ArchiveKindInfo& kind : ArchiveKinds()) text += std::string(kind.name) + ", ";
  return text + "or " + std::string(kAllKindsName);
}

// kNone searches by walking only. kThrough walks but answers unchanged archives from the index.
// kOnly answers from the index without walking. kUpdate rebuilds the index instead of searching.
enum class IndexUse { kNone, kThrough, kOnly, kUpdate };

// Everything the command line decides. ParseOptions fills it, and Run reads it once parsing has
// succeeded.
struct Options {
  SearchSettings settings;
  // In search order, without duplicates. ParseOptions starts it as {zip}; --update-index without
  // -k turns it into all kinds.
  std::vector<ArchiveKind> kinds;
  HitForm form = HitForm::kPlain;
  bool nul = false;  // raw fields, each ended by a NUL byte
  bool summary = false;
  std::string extractTo;  // empty: nothing is extracted
  IndexUse index = IndexUse::kNone;
  std::string indexFile;  // empty: the default place
  // Set only for --update-index: every positional argument is a folder there.
  std::vector<std::string> updateFolders;
};

// Set once at the start from the locale: the language of every message for people.
TextLanguage language = TextLanguage::kEnglish;

// English text with %1, %2 placeholders; Message renders it in the language chosen at start-up.
std::string Say(std::string_view english, std::initializer_list<std::string_view> args = {}) {
  return Message(language, english, args);
}

void PrintWriteError(int error) {
  std::fprintf(stderr, "orvalen-find: %s\n",
               Say("write error: %1", {std::strerror(error)}).c_str());
}

// Standard output of the few lines that are not hits (help, version), checked like the hits.
int PrintText(std::string_view text) {
  // Uses the same Output as the hits, so a closed pipe (ReaderGone) still counts as success and
  // only a real write error gives status 2.
  Output out(STDOUT_FILENO);
  out.Buffer() = text;
  if (out.Flush() || out.ReaderGone()) return kExitFound;
  PrintWriteError(out.Error());
  return kExitTrouble;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "orvalen-find: %s\n%s\n", message.c_str(),
               Say("Try 'orvalen-find --help'.").c_str());
  return kExitTrouble;
}

// Reads a comma-separated list into kinds, dropping repeats, so "zip,rar,zip" gives {zip, rar}.
// "all" anywhere replaces whatever came before with every kind, and later items are then already
// known. Returns false on the first unknown item, or when nothing was collected, as for an empty
// list. A trailing comma ends the loop without an extra item.
bool ParseKinds(std::string_view list, std::vector<ArchiveKind>& kinds) {
  kinds.clear();
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    // With no comma left, the remainder becomes empty and the loop ends after this item.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (EqualsIgnoringAsciiCase(item, kAllKindsName)) {
      kinds = AllArchiveKinds();
      continue;
    }
    const auto kind = KindFromName(item);
    if (!kind) return false;
    bool known = false;
    // A linear check, since the list holds at most one entry per kind.
    for (ArchiveKind k : kinds) known = known || k == *kind;
    if (!known) kinds.push_back(*kind);
  }
  return !kinds.empty();
}

// Returns -1 when the options are good, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
  // Non-option arguments, kept in order: PATTERN and FOLDER for a search, or every folder for
  // --update-index.
  std::vector<std::string> positional;
  bool onlyPositional = false;
  bool kindGiven = false;
  // Default kind. A later -k replaces it, because ParseKinds clears the list first, and the last
  // -k wins.
  options.kinds = {ArchiveKind::kZip};
  SearchSettings& settings = options.settings;
  settings.readerThreads = DefaultReaderThreads();
  EntryFilters& entryFilters = settings.entryFilters;
  // Read once, so every relative --newer/--older duration is measured back from the same moment.
  const std::int64_t now = std::time(nullptr);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // After "--", and for an empty argument or a lone "-", the argument is taken as positional
    // text even if it looks like an option.
    if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    // "--name=VALUE" gives a value inline; otherwise an option that takes one takes the next.
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    // Only long options split at '='. "-k=zip" keeps its whole text as the name, matches nothing
    // and is reported as an unknown option.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    // An empty short name means the option has only a long form.
    const auto is = [name](std::string_view shortName, std::string_view longName) {
      return (!shortName.empty() && name == shortName) || name == longName;
    };
    std::string_view value;
    // Without an inline value, takeValue consumes the next argument by advancing i. That argument
    // may start with '-', as in --exclude -tmp. It fails only when the option is last on the line.
    const auto takeValue = [&]() {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return false;
      }
      return true;
    };
    const std::string needsValue = Say("option %1 needs a value", {name});
    if (is("-k", "--kind")) {
      if (!takeValue()) return UsageError(needsValue);
      kindGiven = true;
      if (!ParseKinds(value, options.kinds)) {
        return UsageError(Say("unknown archive kind '%1' (use %2)", {value, KindNames()}));
      }
    } else if (is("", "--exclude")) {
      if (!takeValue()) return UsageError(needsValue);
      settings.filters.excludes.emplace_back(value);
    } else if (is("", "--max-archive-size")) {
      if (!takeValue()) return UsageError(needsValue);
      // The optional stays empty when the size does not parse, and that same test decides the
      // error.
      settings.filters.maxArchiveSize = ParseByteSize(value);
      if (!settings.filters.maxArchiveSize) {
        return UsageError(
            Say("--max-archive-size needs a size such as 500k, 10M or 2G, not '%1'", {value}));
      }
    } else if (is("", "--max-depth")) {
      if (!takeValue()) return UsageError(needsValue);
      std::uint32_t depth = 0;
      // from_chars rejects a sign, a leading space and overflow of 32 bits. The end check rejects
      // trailing text such as "3x". "0" is accepted.
      const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), depth);
      if (value.empty() || failure != std::errc() || end != value.data() + value.size()) {
        return UsageError(Say("--max-depth needs a whole number, not '%1'", {value}));
      }
      settings.filters.maxDepth = depth;
    } else if (is("-j", "--threads")) {
      if (!takeValue()) return UsageError(needsValue);
      unsigned threads = 0;
      const auto [end, failure] =
          std::from_chars(value.data(), value.data() + value.size(), threads);
      // The range check comes after the parse, so "0" and "65" are rejected with the same message
      // as non-numbers.
      if (value.empty() || failure != std::errc() || end != value.data() + value.size() ||
          threads < 1 || threads > kMaxReaderThreads) {
        return UsageError(Say("--threads needs a whole number from 1 to %1, not '%2'",
                              {std::to_string(kMaxReaderThreads), value}));
      }
      settings.readerThreads = threads;
    } else if (is("", "--encoding")) {
      if (!takeValue()) return UsageError(needsValue);
      // The environment's locale is passed to the parse; "auto" keeps per-archive detection, which
      // --index-only and --update-index require below.
      std::optional<NameEncoding> encoding = NameEncoding::Parse(value, EnvironmentLocale());
      if (!encoding) {
        return UsageError(Say(
            "unknown encoding '%1' (use auto or a code page iconv knows, such as CP866; see iconv "
            "-l)",
            {value}));
      }
      settings.nameEncoding = std::move(*encoding);
    } else if (is("", "--min-size") || is("", "--max-size")) {
      if (!takeValue()) return UsageError(needsValue);
      const std::optional<std::uint64_t> size = ParseByteSize(value);
      if (!size) {
        return UsageError(
            Say("%1 needs a size such as 4096, 64k, 10M or 2G, not '%2'", {name, value}));
      }
      (name == "--min-size" ? entryFilters.minSize : entryFilters.maxSize) = size;
    } else if (is("", "--newer") || is("", "--older")) {
      if (!takeValue()) return UsageError(needsValue);
      // Durations are taken back from now, which was fixed before the loop.
      const std::optional<std::int64_t> when = ParseTimePoint(value, now);
      if (!when) {
        return UsageError(
            Say("%1 needs a date (2024-01-31), a date and time (2024-01-31T12:00, "
                "2024-01-31T12:00:30Z) or a duration (30d; s, m, h, d, w), not '%2'",
                {name, value}));
      }
      (name == "--newer" ? entryFilters.newer : entryFilters.older) = when;
    } else if (is("", "--nested")) {
      // --nested takes its depth only inline. "--nested 2" leaves the depth at 1 and treats "2" as
      // a positional argument.
      settings.nestedDepth = 1;
      if (inlineValue) {
        const std::string_view depth = *inlineValue;
        // Checks one character, so only single-digit depths from 1 to kMaxNestedDepth pass.
        // "--nested=03" and "--nested=" are both rejected.
        if (depth.size() != 1 || depth[0] < '1' || depth[0] > '0' + kMaxNestedDepth) {
          return UsageError(Say("--nested needs a DEPTH from 1 to %1, not '%2'",
                                {std::to_string(kMaxNestedDepth), depth}));
        }
        settings.nestedDepth = depth[0] - '0';
      }
    } else if (is("", "--nested-limit")) {
      if (!takeValue()) return UsageError(needsValue);
      const std::optional<std::uint64_t> limit = ParseByteSize(value);
      // A zero limit is refused along with an unparsable one.
      if (!limit || *limit == 0) {
        return UsageError(Say("--nested-limit needs a size such as 64M or 1G, not '%1'", {value}));
      }
      settings.nestedLimit = *limit;
    } else if (is("", "--index-file")) {
      if (!takeValue()) return UsageError(needsValue);
      options.indexFile = value;
      if (options.indexFile.empty()) return UsageError(Say("the index file's name is empty"));
    } else if (is("-x", "--extract-to")) {
      if (!takeValue()) return UsageError(needsValue);
      options.extractTo = value;
      if (options.extractTo.empty()) return UsageError(Say("DIR is empty"));
    } else if (inlineValue) {
      return UsageError(Say("option %1 takes no value", {name}));
    } else if (is("-h", "--help")) {
      // Help and version end parsing at once with a status of 0 or 2, so later arguments, even bad
      // ones, are never looked at.
      return PrintText(Usage());
    } else if (is("", "--version")) {
      return PrintText(std::string("orvalen-find ") + ORVALEN_VERSION + "\n");
    } else if (is("-d", "--folders")) {
      settings.folderTarget = true;
    } else if (is("-n", "--no-recurse")) {
      settings.includeSubfolders = false;
    } else if (is("-e", "--regex")) {
      settings.match.syntax = PatternSyntax::kRegex;
    } else if (is("-p", "--path")) {
      settings.match.wholePath = true;
    } else if (is("", "--case-sensitive")) {
      settings.match.caseSensitive = true;
    } else if (is("-l", "--long")) {
      options.form = HitForm::kLong;
    } else if (is("", "--json")) {
      options.form = HitForm::kJson;
    } else if (is("-0", "--null")) {
      options.nul = true;
    } else if (is("-s", "--summary")) {
      options.summary = true;
    } else if (is("", "--index") || is("", "--index-only") || is("", "--update-index")) {
      // Repeating the same index option is allowed; only a mix of different ones is refused.
      const IndexUse use = name == "--index"        ? IndexUse::kThrough
                           : name == "--index-only" ? IndexUse::kOnly
                                                    : IndexUse::kUpdate;
      if (options.index != IndexUse::kNone && options.index != use) {
        return UsageError(Say("only one of --index, --index-only and --update-index"));
      }
      options.index = use;
    } else {
      return UsageError(Say("unknown option %1", {arg}));
    }
  }
  // The checks from here on run after all options are read, so they hold whatever order the
  // options came in.
  if (options.nul && options.form == HitForm::kJson) {
    return UsageError(Say("--null and --json can't be used together"));
  }
  // Per-hit details are collected only for JSON. The entry filters request details on their own
  // through NeedsHitDetails.
  options.settings.hitDetails = options.form == HitForm::kJson;
  if (options.index != IndexUse::kNone && options.settings.nestedDepth > 0) {
    return UsageError(Say("--nested can't be used with the index, which holds no inner archives"));
  }
  if ((options.index == IndexUse::kOnly || options.index == IndexUse::kUpdate) &&
      !settings.nameEncoding.IsAuto()) {
    return UsageError(
        Say("--encoding NAME can't be used with --index-only or --update-index: the index keeps "
            "names as auto reads them"));
  }
  if (entryFilters.minSize && entryFilters.maxSize &&
      *entryFilters.minSize > *entryFilters.maxSize) {
    return UsageError(Say("--min-size is larger than --max-size: no hit could be kept"));
  }
  // Equal bounds are refused too, because newer is inclusive and older exclusive, so no time could
  // lie between them.
  if (entryFilters.newer && entryFilters.older && *entryFilters.newer >= *entryFilters.older) {
    return UsageError(Say("--newer is not before --older: no hit could be kept"));
  }
  if (!entryFilters.Empty() && options.index == IndexUse::kUpdate) {
    return UsageError(
        Say("--min-size, --max-size, --newer and --older can't be used with --update-index, which "
            "keeps whole catalogues"));
  }
  if (options.index == IndexUse::kUpdate) {
    if (positional.empty()) return UsageError(Say("--update-index needs a FOLDER"));
    for (const std::string& folder : positional) {
      if (folder.empty()) return UsageError(Say("FOLDER is empty"));
    }
    options.updateFolders = positional;
    // An update without -k indexes every kind. This is why kindGiven is tracked apart from the
    // default {zip}.
    if (!kindGiven) options.kinds = AllArchiveKinds();
    // For an update, the start folder and pattern stay unset; UpdateIndex walks each folder
    // itself.
    options.settings.archivePatterns = CandidatePatterns(options.kinds);
    return -1;
  }
  if (positional.empty() || positional.size() > 2) {
    return UsageError(Say(positional.empty() ? "missing PATTERN" : "too many arguments"));
  }
  if (positional[0].empty()) return UsageError(Say("PATTERN is empty"));
  settings.namePattern = positional[0];
  // FOLDER defaults to the current folder. An explicitly empty FOLDER is refused on the next line.
  settings.startFolder = positional.size() == 2 ? positional[1] : ".";
  if (settings.startFolder.empty()) return UsageError(Say("FOLDER is empty"));
  settings.archivePatterns = CandidatePatterns(options.kinds);
  return -1;
}

// Receives the walk's events on the calling thread's behalf: it prints hits to standard output
// through one buffer, passes each printed hit to the extractor, and draws a throttled progress
// line on stderr that error messages first erase.
class TerminalHooks : public SearchHooks {
 public:
  // progress is true only when stderr is a terminal. extractor may be null, and it must outlive
  // the hooks.
  TerminalHooks(const Options& options, bool progress, HitExtractor* extractor)
      : printer_(options.form, options.nul), progress_(progress), extractor_(extractor) {}
  TerminalHooks(const TerminalHooks&) = delete;
  TerminalHooks& operator=(const TerminalHooks&) = delete;

  // Once the output has ended there is no one to tell about further hits.
  bool Aborted() const override { return out_.Ended(); }

  void Status(const StatusEvent& event) override {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one progress line every 100 ms.
    if (now - lastProgress_ < std::chrono::milliseconds(100)) return;
    lastProgress_ = now;
    // The carriage return and ESC[K redraw the progress line in place. The status text is cut to
    // 150 bytes before being made safe for the terminal.
    std::string line = "\r";
    AppendTerminalSafe(line, StatusText(language, event).substr(0, 150));
    line += "\x1b[K";
    std::fputs(line.c_str(), stderr);
    progressShown_ = true;
  }

  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    // Once output has ended, hits are neither counted nor queued for extraction, so Rows() reports
    // only hits actually handed to the output.
    if (out_.Ended()) return;
    ++rows_;
    if (extractor_ != nullptr) extractor_->Add(archive, entry);
    printer_.Append(out_.Buffer(), archive, entry, details);
    out_.Written();
  }

  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    // The progress line is erased first so the error message starts at the beginning of a clean
    // line.
    ClearProgress();
    std::string line = "orvalen-find: ";
    AppendTerminalSafe(line, path);
    line += ": ";
    AppendTerminalSafe(line, FailureText(language, failure));
    line += '\n';
    out_.Flush();  // the hits before this message come out before it
    std::fputs(line.c_str(), stderr);
  }

  void ClearProgress() {
    if (!progressShown_) return;
    std::fputs("\r\x1b[K", stderr);
    progressShown_ = false;
  }

  // Writes what is left; false when the output failed (not when its reader went away).
  bool Finish() {
    out_.Flush();
    // Ended without ReaderGone means a write failed; Error() then holds the errno that
    // PrintWriteError reports.
    return !out_.Ended() || out_.ReaderGone();
  }
  int WriteError() const { return out_.Error(); }

  std::uint64_t Rows() const { return rows_; }

 private:
  HitPrinter printer_;
  bool progress_;
  HitExtractor* extractor_;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastProgress_{};
  Output out_{STDOUT_FILENO};
  std::uint64_t rows_ = 0;
};

// The summary's word for the kinds searched: "ZIP", "ZIP,CAB"; none when all were.
std::optional<std::string> KindsText(const std::vector<ArchiveKind>& kinds) {
  if (kinds.size() == ArchiveKinds().size()) return std::nullopt;
  std::string text;
  for (ArchiveKind kind : kinds) {
    if (!text.empty()) text += ',';
    const ArchiveKindInfo* info = FindKind(kind);
    // FindKind is expected to know every kind that ParseKinds produced, since the result is
    // dereferenced without a check.
    text += KindSummaryWord(info->name, language);
  }
  return text;
}

// Written only by the signal handler, read by the extraction's stop test. volatile sig_atomic_t is
// the type a handler may safely set.
volatile sig_atomic_t interrupted = 0;

void NoteInterrupt(int /*signal*/) {
  interrupted = 1;
}

// Extracts the hits; an interrupt stops it between blocks, so no partial file stays behind.
// Returns how many hits failed, or -1 when it was interrupted.
long ExtractHits(HitExtractor& extractor) {
  // The handlers are installed only while extracting and the previous ones restored afterwards.
  // During the walk, these signals keep their earlier disposition.
  struct sigaction note {};
  note.sa_handler = NoteInterrupt;
  sigemptyset(&note.sa_mask);
  struct sigaction previous[3]{};
  const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &note, &previous[i]);
  const std::size_t failures = extractor.Run(
      [](const std::string& message) {
        std::string line = "orvalen-find: ";
        AppendTerminalSafe(line, message);
        line += '\n';
        std::fputs(line.c_str(), stderr);
      },
      [] { return interrupted != 0; });
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &previous[i], nullptr);
  // An interrupt outranks any failure count, so Run returns 130 even when some hits had also
  // failed.
  return interrupted != 0 ? -1 : static_cast<long>(failures);
}

}  // namespace

// Parses, then either updates the index or searches (walking, through the index, or from the index
// alone), prints the summary, extracts hits last, and turns the results into an exit status.
int Run(int argc, char** argv) {
  // A reader that goes away shows as a failed write, which ends the output quietly; a file-size
  // limit shows as a failed write too, which is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Chosen before parsing, so usage errors are already in the user's language.
  language = MessageLanguageFromEnvironment();
  Options options;
  // -1 means parsing succeeded; any other value is the status to exit with, including 0 after
  // --help.
  if (const int status = ParseOptions(argc, argv, options); status >= 0) return status;

  if (options.index == IndexUse::kUpdate) {
    // An update never compiles a pattern or prints hits; its status comes from UpdateIndex.
    return UpdateIndex(options.indexFile, options.updateFolders, options.settings);
  }

  std::string patternError;
  const std::optional<CompiledSearch> compiled = CompileSearch(options.settings, &patternError);
  if (!compiled) return UsageError(Say("bad regular expression: %1", {patternError}));

  std::unique_ptr<HitExtractor> extractor;
  if (!options.extractTo.empty()) {
    extractor = std::make_unique<HitExtractor>(options.extractTo);
    // The extraction folder is prepared before the walk, so a bad DIR fails before any hit is
    // printed.
    if (std::string error; !extractor->Prepare(&error)) {
      std::string folder;
      AppendTerminalSafe(folder, options.extractTo);
      const std::string line =
          "orvalen-find: " + Say("cannot extract to %1: %2", {folder, error}) + "\n";
      std::fputs(line.c_str(), stderr);
      return kExitTrouble;
    }
  }

  TerminalHooks hooks(options, ::isatty(STDERR_FILENO) == 1, extractor.get());
  SearchCounters counters;
  Failure startFailure;
  bool indexFailed = false;
  std::unique_ptr<CatalogueIndex> index;
  if (options.index != IndexUse::kNone) {
    // Opened with thorough set to false. When it cannot be opened, OpenIndex has already written
    // the reason to stderr.
    index = OpenIndex(options.indexFile, false);
    // Without its index a search through it is still a search; an answer from it alone is not.
    if (index == nullptr && options.index == IndexUse::kOnly) return kExitTrouble;
  }
  if (index != nullptr && options.index == IndexUse::kOnly) {
    const SearchSettings& s = options.settings;
    IndexQuery query{
        s.startFolder, s.namePattern, s.match, s.folderTarget, ExaminedBy(s, *compiled), {}};
    if (!s.entryFilters.Empty()) {
      // Captures the settings by reference; they outlive the Answer call. Without entry filters,
      // keeps stays empty.
      query.keeps = [&s](const EntryDetails& details) {
        return s.entryFilters.Keeps(details, s.folderTarget);
      };
    }
    query.withDetails = s.NeedsHitDetails();
    const IndexAnswerCounts counts = index->Answer(query, hooks, startFailure);
    counters.archivesScanned = counts.archivesScanned;
    counters.archivesFailed = counts.archivesFailed;
    // With no examined filter, nothing is forgotten; this only reports an index that failed while
    // answering.
    indexFailed = !FinishIndexedWalk(*index, nullptr);
  } else {
    if (index != nullptr) {
      // When BeginWalk fails, catalogues stays null, so the walk runs as a plain search and the
      // index is not finished afterwards.
      if (Failure error; index->BeginWalk(options.settings.startFolder, error)) {
        options.settings.catalogues = index.get();
      }
    }
    startFailure = SearchFolder(options.settings, *compiled, hooks, counters);
    if (options.settings.catalogues != nullptr) {
      const ArchiveFilter examined = ExaminedBy(options.settings, *compiled);
      // The examined set is passed only for a whole walk, meaning the start folder was searched
      // and output did not end. Otherwise archives that the walk never reached would be dropped
      // from the index.
      FinishIndexedWalk(*index, !startFailure && !hooks.Aborted() ? &examined : nullptr);
    }
  }
  // Pending hits are flushed before the progress line is erased and any start-folder message is
  // written, so stdout and stderr come out in order.
  const bool written = hooks.Finish();
  hooks.ClearProgress();
  if (startFailure) {
    std::string folder;
    AppendTerminalSafe(folder, options.settings.startFolder);
    const std::string line =
        "orvalen-find: " +
        Say("cannot search %1: %2", {folder, FailureText(language, startFailure)}) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  // A failed write stops here, so neither the summary nor any extraction happens.
  if (!written) {
    PrintWriteError(hooks.WriteError());
    return kExitTrouble;
  }
  if (options.summary) {
    const std::optional<std::string> kinds = KindsText(options.kinds);
    const std::string summary = CompletionSummary(
        counters.archivesScanned, kinds ? std::optional<std::string_view>(*kinds) : std::nullopt,
        hooks.Rows(), counters.archivesFailed, counters.archivesSkipped, language);
    std::fprintf(stderr, "%s\n", summary.c_str());
  }
  // After the walk, so the walk never meets what extraction writes.
  const long extractFailures = extractor ? ExtractHits(*extractor) : 0;
  // Status 130 even when hits were found.
  if (extractFailures < 0) return kExitInterrupted;
  // Any failure, including a failed index, outranks found/nothing, so status 2 can come with
  // printed hits.
  if (startFailure || counters.archivesFailed > 0 || extractFailures > 0 || indexFailed) {
    return kExitTrouble;
  }
  return hooks.Rows() > 0 ? kExitFound : kExitNothing;
}

}  // namespace orvalen::cli

int main(int argc, char** argv) {
  return orvalen::cli::Run(argc, argv);
}
