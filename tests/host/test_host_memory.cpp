// The host's mapping function: the password check's large working memory comes unpopulated, everything else
// as asked, and the check itself gives the same answers.
#include "TestSupport.h"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Kilobytes of [p, p + bytes) that are in memory.
long ResidentKb(void* p, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(p, bytes, in.data()) != 0) return -1;
    long pages = 0;
    for (unsigned char c : in)
        pages += c & 1;
    return long(pages * page / 1024);
}

TEST(HostMemoria, LargeMemoryAskedPopulatedComesAsWrittenAndSmallAsAsked) {
    const struct {
        size_t Bytes;
        bool Populated;
    } cases[] = {{32u << 20, false}, {1u << 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        void* p =
            mmap(nullptr, c.Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        const long kb = ResidentKb(p, c.Bytes);
        if (c.Populated)
            EXPECT_GE(kb, long(c.Bytes / 1024));
        else
            EXPECT_LT(kb, long(c.Bytes / 1024 / 4));
        // Zeroed and writable all the same.
        auto* bytes = static_cast<unsigned char*>(p);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[c.Bytes - 1], 0);
        bytes[c.Bytes / 2] = 7;
        EXPECT_EQ(bytes[c.Bytes / 2], 7);
        EXPECT_EQ(munmap(p, c.Bytes), 0);
    }
    // A failure is the C library's: MAP_FAILED and the reason in errno.
    errno = 0;
    EXPECT_EQ(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 123), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
}

TEST(HostMemoria, ThePasswordCheckAnswersAsBefore) {
    ASSERT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_STRBYTES];
    const char clave[] = "Admin.2025";
    ASSERT_EQ(
        crypto_pwhash_str_alg(hash, clave, sizeof clave - 1, 2, 19u << 20, crypto_pwhash_ALG_ARGON2ID13), 0);
    EXPECT_EQ(crypto_pwhash_str_verify(hash, clave, sizeof clave - 1), 0);
    EXPECT_NE(crypto_pwhash_str_verify(hash, "admin.2025", 10), 0);
}

} // namespace
