#include "HelperThreads.h"

#include <cassert>
#include <exception>

namespace mesquon {

HelperThreads::~HelperThreads() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
}  // the threads are joined here

void HelperThreads::Run(std::size_t n, const std::function<void(std::size_t)>& job) {
  if (n == 0) return;
  {
    std::lock_guard lock(mutex_);
    // Every helper takes part in every round: those beyond n have nothing to do in it.
    while (threads_.size() + 1 < n) {
      const std::size_t k = threads_.size() + 1;
      threads_.emplace_back([this, k] { Serve(k); });
    }
    job_ = &job;
    jobs_ = n;
    remaining_ = threads_.size();
    ++round_;
  }
  changed_.notify_all();
  // The helpers use the job until they are done with it, whatever this share does.
  std::exception_ptr error;
  try {
    job(0);
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return remaining_ == 0; });
    job_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void HelperThreads::Serve(std::size_t k) {
  // A helper started during a round takes part in that round.
  std::uint64_t seen;
  {
    std::lock_guard lock(mutex_);
    seen = round_ - 1;
  }
  for (;;) {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t n = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      job = job_;
      n = jobs_;
    }
    if (k < n) (*job)(k);
    {
      std::lock_guard lock(mutex_);
      assert(remaining_ > 0);
      --remaining_;
    }
    changed_.notify_all();
  }
}

}  // namespace mesquon
