#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantrel::base {
namespace {

// A handle kind whose "close" is written down, so each release can be counted.
std::vector<int> closed;
struct NoteTraits {
  using Type = int;
  static Type Invalid() { return 0; }
  static void Close(Type h) { closed.push_back(h); }
};
using Owned = UniqueHandle<NoteTraits>;

TEST(UniqueHandle, EveryHandleIsReleasedOnceByItsLastOwner) {
  closed.clear();
  {
    Owned a(1);
    Owned b(std::move(a));    // moves ownership; the empty source releases nothing
    EXPECT_FALSE(a.Valid());  // NOLINT(bugprone-use-after-move): the moved-from owner is empty
    Owned c(2);
    c = std::move(b);  // c lets 2 go and takes 1
    EXPECT_EQ(closed, std::vector<int>{2});
    c.Reset(3);
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    Owned d(4);
    EXPECT_EQ(d.Release(), 4);  // given up: never released here
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
}

}  // namespace
}  // namespace vantrel::base
