// A deliberate data race: two threads increment one plain counter. The
// ThreadSanitizer build expects the sanitizer to report it; if it ever stops
// doing so, the thread tests beside it prove nothing and this test fails.
//
// Both threads wait for each other before they count, and count long
// enough to overlap: on a loaded machine a thread that ran its loop to the
// end before the other was scheduled left the sanitizer too little history
// to see the race, and the canary passed for silent.
#include <atomic>
#include <cstdio>
#include <thread>

namespace {
int counter = 0;
std::atomic<int> arrived{0};

void bump()
{
    arrived.fetch_add(1);
    while (arrived.load() < 2) std::this_thread::yield();
    for (int i = 0; i < 100000; ++i) {
        ++counter;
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
