#include "tests/support/test_support.h"

#include <cstring>

#include <grp.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace orvalen::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "orvalen-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave folders without permissions, or trees deeper than the path limit that
  // std::filesystem can't remove: chmod and rm walk both.
  const std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  [[maybe_unused]] const int rc = std::system(cmd.c_str());
}

std::string TempDir::Write(const std::string& relative, std::string_view bytes) const {
  const fs::path full = fs::path(path_) / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string TempDir::MakeFolder(const std::string& relative) const {
  const fs::path full = fs::path(path_) / relative;
  fs::create_directories(full);
  return full.string();
}

std::string Describe(const StatusEvent& event) {
  std::string text =
      event.kind == StatusEvent::Kind::kSearchingFolder ? "searching  " : "scanning  ";
  text += event.path;
  if (event.percent >= 0) text += "  " + std::to_string(event.percent) + "%";
  return text;
}

std::string Describe(const Failure& failure) {
  if (failure.kind == FailureKind::kSystem) return std::strerror(failure.error);
  std::string text(FailureKey(failure.kind));
  if (failure.cause != FailureKind::kNone) text += ": " + std::string(FailureKey(failure.cause));
  return text;
}

ReaderFn ReaderFor(ArchiveKind kind) {
  const ArchiveKindInfo* info = FindKind(kind);
  return info != nullptr ? info->reader : nullptr;
}

ReadOutcome ReadWith(ReaderFn reader, const std::string& path, std::string_view pattern,
                     bool folderTarget, const NameEncoding& encoding) {
  Failure error;
  const ArchiveFile file = ArchiveFile::Open(path, &error);
  EXPECT_TRUE(file.IsOpen()) << path << ": " << error;
  QuietHooks hooks;
  return reader(file, NameGlobMatcher(pattern), folderTarget, hooks, encoding);
}

MatchList ListWith(ReaderFn reader, const std::string& path, std::string_view pattern,
                   bool folderTarget, const NameEncoding& encoding) {
  return ReadWith(reader, path, pattern, folderTarget, encoding).matches;
}

std::string EncodedIn(std::string_view utf8, const char* page) {
  const iconv_t cd = iconv_open(page, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dest = out.data();
  std::size_t destLeft = out.size();
  const std::size_t rc = iconv(cd, &in, &inLeft, &dest, &destLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - destLeft);
  return out;
}

std::string CorpusDir() {
  if (const char* env = std::getenv("ORVALEN_CORPUS")) return env;
  const fs::path dir = ORVALEN_CORPUS_DIR;
  std::error_code ec;
  return fs::is_directory(dir, ec) ? fs::canonical(dir, ec).string() : std::string();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

std::string FirstTool(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (HaveTool(name)) return name;
  }
  return {};
}

std::int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&t));
}

int RunCommand(const std::string& commandLine) {
  const int status = std::system(commandLine.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// A child must never return into the test runner it was forked from.
int ChildResult(const std::function<int()>& check) {
  try {
    return check();
  } catch (...) {
    return kChildThrew;
  }
}

}  // namespace

int RunInChild(const std::function<int()>& check) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(ChildResult(check));
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LimitAddressSpaceGrowth(std::size_t bytes) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return false;
  const auto inUse = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const rlimit limit{inUse + bytes, inUse + bytes};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

int RunUnprivileged(const std::function<int()>& check) {
  if (::geteuid() != 0) return check();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(kNoUnprivilegedUser);
    }
    ::_exit(ChildResult(check));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvalen::test
