/*
 * Checks the COM helpers without calling a COM interface: parsing GUID text, printing result
 * codes, and running a task on a pinned COM thread that hands its value or exception back to the
 * caller.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/com.h"

namespace vantrel::platform {
namespace {

TEST(ComGUID, ReadsTheSystemLayout) {
  const ComGUID g = ComGUIDFromString("BCDE0395-e52f-467C-8E3D-C4579291692E");
  EXPECT_EQ(g.data1, 0xBCDE0395u);
  EXPECT_EQ(g.data2, 0xE52Fu);
  EXPECT_EQ(g.data3, 0x467Cu);
  EXPECT_EQ(g.data4, (std::array<std::uint8_t, 8>{0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}));
  // Upper and lower case digits may be mixed and give the same GUID.
  EXPECT_EQ(g, ComGUIDFromString("bcde0395-E52F-467c-8e3d-c4579291692e"));
}

TEST(ComGUIDDeathTest, TextWithoutAllFieldsStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ComGUIDFromString("BCDE0395-E52F-467C-8E3D-C4579291"),
               "invalid GUID string: BCDE0395-E52F-467C-8E3D-C4579291");
  // All 32 digits are present here; the missing hyphens alone make the text invalid.
  EXPECT_DEATH(ComGUIDFromString("BCDE0395E52F467C8E3DC4579291692E"), "invalid GUID string: ");
}

TEST(ComError, PrintsTheResultAsEightLowerCaseDigits) {
  EXPECT_EQ(ComError("set volume scalar", kENotImpl).message(), "set volume scalar: hr=0x80004001");
  EXPECT_EQ(ComError("x", 0x1F).message(), "x: hr=0x0000001f");
}

TEST(PinnedCOM, RunsOnAThreadOfItsOwnAndCarriesExceptionsBack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id inside;
  // The task writes a local of the caller by reference, which works because the call returns only
  // after the task has finished.
  const int v = RunPinnedCOMTask([&] {
    inside = std::this_thread::get_id();
    return 7;
  });
  EXPECT_EQ(v, 7);
  EXPECT_NE(inside, caller);
  EXPECT_THROW(RunPinnedCOM([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::platform
