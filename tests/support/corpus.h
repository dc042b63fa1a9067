// The shared corpus of real archives and the check of a reader against its expected listings.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalen::test {

struct CorpusArchive {
  std::string name;  // as in the manifest: "zip/NAME.zip"
  std::string path;  // full path
  std::string features;
  bool toolsReject = false;           // the peers reject the file: it must only not crash
  std::vector<std::string> expected;  // NAME.expected.txt: raw bytes, "/" separated
  // NAME.expected-decoded.txt when there is one: the same list with its legacy code-page names
  // decoded to UTF-8 in the page the archive's source names.
  std::vector<std::string> expectedDecoded;
};

// Archives that the readers list nothing of and report as unreadable, siding with the peers
// that reject them (the manifest's notes name those), each with the reason.
const std::map<std::string, std::string>& RejectedWithPeers();

// Every archive of the manifest whose file lies in the corpus folder formatDir ("zip", "rar4"...).
std::vector<CorpusArchive> LoadCorpus(const std::string& formatDir);

// An archive whose right listing is not the one the peer tools agreed on, with the reason.
struct CorpusDivergence {
  std::string name;                   // as in the manifest
  std::vector<std::string> expected;  // in the form of NAME.expected.txt
  std::string why;
};

// An archive whose few legacy names detection can't place (they read as words in another code
// page too): listed with the page its source names, and why.
struct CorpusCodePage {
  std::string name;  // as in the manifest
  std::string page;  // as iconv names it
  std::string why;
};

struct CorpusRules {
  // The reader meets the entries in another order than the tools print them (libarchive gives
  // an ISO image's files in the order of their data on the disc).
  bool anyOrder = false;
  std::vector<CorpusDivergence> divergences;
  std::vector<CorpusCodePage> chosenPages;
};

// Lists the archive with the reader in file and folder mode (legacy names detected) and checks
// the results against the expected listing, decoded where the corpus gives it so: the files in
// order (any order if the rules say so); the folders, stored and implied, as a set. An expected
// path is relative to the root: "." components and leading "/" are dropped, and an entry that
// has no name left is not listed.
void CheckCorpusArchive(const CorpusArchive& archive, ReaderFn reader, bool anyOrder = false,
                        const NameEncoding& encoding = DefaultNameEncoding());

// Runs CheckCorpusArchive over a whole corpus folder; skips when the corpus is missing.
void CheckCorpusFolder(const std::string& formatDir, ReaderFn reader,
                       const CorpusRules& rules = {});

}  // namespace orvalen::test
