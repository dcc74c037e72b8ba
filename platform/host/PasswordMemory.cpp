// The password check's working memory. The password hashing library maps its 19 MiB with MAP_POPULATE, so
// the kernel fills every page before the hash starts, holding the process's memory map meanwhile: the host's
// other thread, loading the module and its fonts, waits at each of its own mappings. The host's own mapping
// function passes every call on unchanged but that one: large private anonymous memory asked populated is
// mapped without, and given huge pages where the system allows them, so its pages come as the hash first
// writes them, a few large ones instead of thousands of small ones, and the other thread is not held up.
// Nothing the hash computes or checks changes. (Where huge pages are scarce the kernel gives small ones.)
#include <cerrno>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr size_t kLarge = 16u * 1024 * 1024;

void* mapear(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    const long r = syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
    return reinterpret_cast<void*>(r);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* mmap(void* addr, size_t length, int prot, int flags,
                                                             int fd, off_t offset) {
    const bool memoriaGrande = (flags & MAP_POPULATE) && (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) &&
                               !(flags & MAP_FIXED) && length >= kLarge;
    if (!memoriaGrande) return mapear(addr, length, prot, flags, fd, offset);
    void* p = mapear(addr, length, prot, flags & ~MAP_POPULATE, fd, offset);
    if (p != MAP_FAILED) madvise(p, length, MADV_HUGEPAGE);
    return p;
}
