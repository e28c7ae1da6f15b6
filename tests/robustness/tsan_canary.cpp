// A deliberate data race: two threads increment one plain counter. The
// ThreadSanitizer build expects the sanitizer to report it; if it ever stops
// doing so, the thread tests beside it prove nothing and this test fails.
#include <cstdio>
#include <thread>

namespace {
int counter = 0;

void bump()
{
    for (int i = 0; i < 1000; ++i) {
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
