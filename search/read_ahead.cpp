#include "search/read_ahead.h"

#include <chrono>
#include <utility>

#include "readers/matches.h"
#include "search/nested.h"

namespace orvalen {

// What a read on a worker tells its hooks, kept in order. Status events are dropped: by the time
// they could be shown the walk is elsewhere.
class ReadAhead::DeferredHooks final : public SearchHooks {
 public:
  explicit DeferredHooks(const std::atomic<bool>& aborted) : aborted_(aborted) {}

  bool Aborted() const override { return aborted_.load(std::memory_order_relaxed); }
  void Row(const std::shared_ptr<const ArchiveRecord>& archive, std::string_view entry,
           const EntryDetails& details) override {
    events_.push_back({archive, std::string(entry), {}, details});
  }
  void ArchiveFailed(std::string_view path, const Failure& failure) override {
    events_.push_back({nullptr, std::string(path), failure, {}});
  }

  // False when the hooks aborted on the way.
  bool HandTo(SearchHooks& hooks) const {
    for (const Event& e : events_) {
      if (PumpAndCheckAbort(hooks)) return false;
      if (e.archive != nullptr) {
        hooks.Row(e.archive, e.text, e.details);
      } else {
        hooks.ArchiveFailed(e.text, e.failure);
      }
    }
    return true;
  }

 private:
  struct Event {
    std::shared_ptr<const ArchiveRecord> archive;  // null for a failure
    std::string text;                              // the entry, or the failed archive's path
    Failure failure;
    EntryDetails details;
  };

  const std::atomic<bool>& aborted_;
  std::vector<Event> events_;
};

struct ReadAhead::Job {
  explicit Job(const std::atomic<bool>& aborted) : hooks(aborted) {}

  ArchiveFile file;
  std::string name;
  std::string path;
  DeferredHooks hooks;
  SearchCounters counters;
  bool done = false;  // under mutex_
};

namespace {

void Add(SearchCounters& to, const SearchCounters& from) {
  to.archivesScanned += from.archivesScanned;
  to.archivesFailed += from.archivesFailed;
  to.innerArchivesScanned += from.innerArchivesScanned;
  to.innerArchivesFailed += from.innerArchivesFailed;
  to.archivesSkipped += from.archivesSkipped;
  to.folderOpens += from.folderOpens;
}

}  // namespace

ReadAhead::ReadAhead(const SearchSettings& settings, const CompiledSearch& compiled,
                     SearchHooks& hooks, SearchCounters& counters, unsigned threads)
    : settings_(settings),
      compiled_(compiled),
      hooks_(hooks),
      counters_(counters),
      // Enough to keep every worker busy while the walk looks for the next archives, few enough
      // that open descriptors and kept rows stay small.
      maxQueued_(std::size_t{threads} * 4) {
  // The walking thread reads too while it would otherwise wait, so it counts as one of them.
  workers_.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ReadAhead::~ReadAhead() {
  aborted_ = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ReadAhead::Work() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !toRead_.empty(); });
      if (stopping_) return;
      job = toRead_.front();
      toRead_.pop_front();
    }
    ReadJob(*job);
  }
}

void ReadAhead::ReadJob(Job& job) {
  if (!aborted_) {
    ArchiveSearcher searcher(settings_, compiled_, job.hooks, job.counters);
    searcher.Search(job.file, job.name, job.path);
  }
  job.file = ArchiveFile();  // its descriptor is not needed any more
  bool awaited = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job.done = true;
    awaited = awaited_ == &job;
  }
  // Only the read the walking thread waits for wakes it.
  if (awaited) finished_.notify_one();
}

bool ReadAhead::CheckAbort() {
  if (PumpAndCheckAbort(hooks_)) aborted_ = true;
  return aborted_;
}

void ReadAhead::Enqueue(std::unique_ptr<Job> job, bool toRead) {
  Job* raw = job.get();
  queue_.push_back(std::move(job));
  if (toRead) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      toRead_.push_back(raw);
    }
    wake_.notify_one();
  }
}

void ReadAhead::Read(ArchiveFile file, std::string name, std::string path) {
  auto job = std::make_unique<Job>(aborted_);
  job->file = std::move(file);
  job->name = std::move(name);
  job->path = std::move(path);
  job->counters.archivesScanned = 1;
  Enqueue(std::move(job), true);
  HandOver(maxQueued_);
}

void ReadAhead::Failed(std::string path, const Failure& reason) {
  if (queue_.empty()) {
    ++counters_.archivesScanned;
    ++counters_.archivesFailed;
    hooks_.ArchiveFailed(path, reason);
    return;
  }
  auto job = std::make_unique<Job>(aborted_);
  job->counters.archivesScanned = 1;
  job->counters.archivesFailed = 1;
  job->hooks.ArchiveFailed(path, reason);
  job->done = true;  // no worker sees it: it is never queued to be read
  Enqueue(std::move(job), false);
}

void ReadAhead::Finish() {
  HandOver(1);
}

bool ReadAhead::HandOver(std::size_t limit) {
  while (!queue_.empty()) {
    if (CheckAbort()) return false;
    Job& front = *queue_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!front.done) {
        if (queue_.size() < limit) return true;
        if (!toRead_.empty()) {
          Job* job = toRead_.front();
          toRead_.pop_front();
          lock.unlock();
          ReadJob(*job);
          continue;
        }
        // Woken when it is read, or now and then to pump the hooks while waiting.
        awaited_ = &front;
        finished_.wait_for(lock, std::chrono::milliseconds(20));
        awaited_ = nullptr;
        continue;
      }
    }
    Add(counters_, front.counters);
    const bool goOn = front.hooks.HandTo(hooks_);
    queue_.pop_front();
    if (!goOn) {
      aborted_ = true;
      return false;
    }
  }
  return true;
}

}  // namespace orvalen
