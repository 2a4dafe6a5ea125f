#pragma once
// The CPU time of this thread. Ratio benchmarks time both sides with it: on a busy machine the longer of
// two timed steps is the likelier to be preempted, which wall-clock time would count against it.

#include <time.h>

#include <chrono>

struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadCpuClock, duration>;
  static time_point now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};
