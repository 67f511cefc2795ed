// A folder listing that breaks off part-way must count as failed: otherwise the test for
// protected children (.git, .env) would pass on the entries read before the break.
// The directory-reading call of the C library is replaced in this executable by one that
// can be told to fail after its first batch.

#include <dlfcn.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dir_listing.hpp"
#include "scanner/guards.hpp"
#include "support/temp_tree.hpp"

namespace {

// Fails every call after this many successful ones; negative: never fails.
std::atomic<int> g_calls_before_failure{-1};

using GetdentsFn = ssize_t (*)(int, void*, size_t);

GetdentsFn real_getdents64() {
    static const GetdentsFn real =
        reinterpret_cast<GetdentsFn>(::dlsym(RTLD_NEXT, "getdents64"));
    return real;
}

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
    int left = g_calls_before_failure.load();
    while (left >= 0) {
        if (left == 0) {
            errno = EIO;
            return -1;
        }
        if (g_calls_before_failure.compare_exchange_weak(left, left - 1)) break;
    }
    return real_getdents64()(fd, buffer, size);
}

namespace clearvane {
namespace {

using testing::TempTree;

class FailingListing {
  public:
    explicit FailingListing(int successful_reads) { g_calls_before_failure = successful_reads; }
    ~FailingListing() { g_calls_before_failure = -1; }
    FailingListing(const FailingListing&) = delete;
    FailingListing& operator=(const FailingListing&) = delete;
};

TEST(BrokenListing, APartialListingFailsAndTheFolderCountsAsProtected) {
    ASSERT_NE(real_getdents64(), nullptr);
    TempTree tree;
    // Enough long names to fill several reads of the listing buffer, then the .git entry
    // that a listing stopped after its first read would never see.
    const std::string pad(150, 'p');
    for (int i = 0; i < 600; ++i) tree.file("node_modules/m" + std::to_string(i) + pad, 1);
    tree.dir("node_modules/.git");
    const auto folder = tree.path("node_modules");

    std::vector<DirEntry> whole;
    ASSERT_TRUE(list_directory(folder, whole));
    ASSERT_EQ(whole.size(), 601u);
    EXPECT_TRUE(has_protected_direct_child(folder));

    const struct {
        const char* name;
        int successful_reads;
    } cases[] = {{"fails at once", 0}, {"fails after the first batch", 1}};
    for (const auto& c : cases) {
        FailingListing failing(c.successful_reads);
        std::vector<DirEntry> partial;
        int error = 0;
        EXPECT_FALSE(list_directory(folder, partial, ListingDetail::types, &error)) << c.name;
        EXPECT_TRUE(partial.empty()) << c.name;
        EXPECT_EQ(error, EIO) << c.name;
        EXPECT_TRUE(listing_error_is_unreadable(error)) << c.name;
    }

    // Without the .git entry the folder is only protected because it cannot be read whole.
    std::filesystem::remove(tree.path("node_modules/.git"));
    EXPECT_FALSE(has_protected_direct_child(folder));
    FailingListing failing(1);
    EXPECT_TRUE(has_protected_direct_child(folder));
}

}  // namespace
}  // namespace clearvane
