// A deliberate data race: two threads increment one plain counter. The
// ThreadSanitizer build expects the sanitizer to report it; if it ever stops
// doing so, the thread tests beside it prove nothing and this test fails.
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
int counter = 0;

void bump()
{
    for (int i = 0; i < 1000; ++i) {
        ++counter;
        // Each increment a load and a store of its own: folded into one
        // `counter += 1000`, the two threads' single accesses can slip past
        // the sanitizer on a loaded machine.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}
}  // namespace

int main()
{
    std::thread other(bump);
    bump();
    other.join();
    std::printf("counter %d\n", counter);
    return 0;
}
