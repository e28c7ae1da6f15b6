// A deliberate data race: two threads increment one plain counter. The
// ThreadSanitizer build expects the sanitizer to report it; if it ever stops
// doing so, the thread tests beside it prove nothing and this test fails.
//
// The two increments never overlap in time: the main thread waits on a
// relaxed flag, which orders nothing for the sanitizer, until the other
// thread's increment is done. Whatever the machine's load, the sanitizer
// then finds the other thread's write in its shadow memory when the main
// thread's comes. Increments that ran at the same moment, or loops the
// optimiser folds into one access, were missed about a third of the time.
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
int counter = 0;
std::atomic<bool> incremented{false};

void bump()
{
    ++counter;
    incremented.store(true, std::memory_order_relaxed);
}
}  // namespace

int main()
{
    std::thread other(bump);
    while (!incremented.load(std::memory_order_relaxed)) std::this_thread::yield();
    ++counter;
    other.join();
    std::printf("counter %d\n", counter);
    return 0;
}
