// Threads that stay for a series of jobs, so that work shared out again and again (chunk after
// chunk of a stream) does not start and join threads each time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mesquon {

class HelperThreads {
 public:
  HelperThreads() = default;
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads();

  // job(k) for k = 1 .. n - 1 on helper threads (started the first time they are needed) and
  // job(0) on this one; returns once all are done. What job(0) throws is thrown then. The
  // helpers' jobs must not throw: they keep what they throw for the caller.
  void Run(std::size_t n, const std::function<void(std::size_t)>& job);

 private:
  void Serve(std::size_t k);

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobs_ = 0;       // the round's n
  std::uint64_t round_ = 0;    // rounds handed out
  std::size_t remaining_ = 0;  // helpers still at work on this round
  bool quit_ = false;
  std::vector<std::jthread> threads_;  // last: they stop before what they use goes
};

}  // namespace mesquon
