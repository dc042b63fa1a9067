// Archives read on worker threads while the walk goes on. What each read tells its hooks is kept
// and handed to the walk's hooks on the walking thread, archive by archive in the walk's order,
// so the rows, failures and counts are those of reading each archive in turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/hooks.h"
#include "readers/file.h"
#include "search/walk.h"

namespace orvalen {

class ReadAhead {
 public:
  // The hooks are only ever called on the thread that calls the members below.
  ReadAhead(const SearchSettings& settings, const CompiledSearch& compiled, SearchHooks& hooks,
            SearchCounters& counters, unsigned threads);
  // Stops the workers; reads not handed over yet are dropped.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Queues the archive file, then hands over every finished read at the front of the queue.
  // While too many are queued it waits, pumping the hooks. Each archive is counted as scanned
  // (and failed) when handed over, so a stopped search counts only what it reported.
  void Read(ArchiveFile file, std::string name, std::string path);
  // An archive that could not be opened, reported in its place among the others.
  void Failed(std::string path, const Failure& reason);
  // Hands over every queued read, waiting for them; stops at once when the hooks abort.
  void Finish();

 private:
  struct Job;
  class DeferredHooks;

  void Work();
  void ReadJob(Job& job);
  void Enqueue(std::unique_ptr<Job> job, bool toRead);
  // Hands over the finished reads at the front; with wait, until the queue is shorter than
  // limit. False once the hooks abort.
  bool HandOver(std::size_t limit);
  bool CheckAbort();

  const SearchSettings& settings_;
  const CompiledSearch& compiled_;
  SearchHooks& hooks_;
  SearchCounters& counters_;
  const std::size_t maxQueued_;

  std::deque<std::unique_ptr<Job>> queue_;  // the walk's order; only the walking thread
  std::mutex mutex_;
  std::condition_variable wake_;      // work to do, or stop
  std::condition_variable finished_;  // a read has finished
  std::deque<Job*> toRead_;           // under mutex_
  const Job* awaited_ = nullptr;      // under mutex_: the read the walking thread waits for
  bool stopping_ = false;             // under mutex_
  std::atomic<bool> aborted_{false};
  std::vector<std::thread> workers_;
};

}  // namespace orvalen
