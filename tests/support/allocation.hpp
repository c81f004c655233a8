// Makes the library's allocations fail.
#pragma once

namespace kpix::test {

// While it lives, the allocation with this number, counted from 0 on this thread, fails.
class FailingAllocation {
 public:
  explicit FailingAllocation(int number);
  FailingAllocation(const FailingAllocation&) = delete;
  ~FailingAllocation();

  bool happened() const;
};

// Runs `attempt` with its first allocation failing, then with its second, and so on until none is left.
// Leaks show under the sanitizers. Gives the number of allocations.
template <class Attempt>
int fail_each_allocation(Attempt attempt) {
  for (int number = 0;; ++number) {
    const FailingAllocation failure(number);
    attempt(failure);
    if (!failure.happened()) return number;
  }
}

}  // namespace kpix::test
