#pragma once
// What every benchmark measures with: the best of several timed runs and the heap in use.
#include <QElapsedTimer>
#include <algorithm>
#include <cstddef>
#include <malloc.h>

// The fastest of n runs of f, in milliseconds (the other runs only warm caches and ride out the machine's
// load).
template <typename F> double BestOfMs(int n, F&& f) {
    double b = 1e300;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, t.nsecsElapsed() / 1e6);
    }
    return b;
}

// Bytes the allocator has handed out and not taken back, large blocks included.
inline size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}
