#include <gtest/gtest.h>

#include <string>

#include "globals.h"
#include "image/image.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "support/state.h"

namespace {

class Image : public ::testing::Test {
 protected:
  void SetUp() override { resetglobals(); }
};

// The region a record at this word address goes to, tested from the top:
// the one whose base is the highest at or below it.
Store regionof(word address) {
  ::Image image = menuimage();
  Store found = image.stores[0];
  for (int i = 0; i < image.count; ++i)
    if (image.stores[i].first() <= address) found = image.stores[i];
  return found;
}

// Stores count words 0x1000, 0x1001, ... at address into the region that the
// address belongs to, as the HEX reader does.
byte store(word address, int count) {
  word data[16];
  for (int i = 0; i < count; ++i) data[i] = word(0x1000 + i);
  Store r = regionof(address);
  return stuffarray(address, r.words, r.first(), r.size, r.used, data, count);
}

TEST_F(Image, RegionBounds) {
  struct Case {
    word psize;
    word address;
    int count;
    bool stored;
    const char* message;  // "" when stored
    const word* used;
    word usedafter;
  } cases[] = {
      {1024, 0x03FF, 1, true, "", &PUSED, 1024},
      {1024, 0x0400, 1, false, "0400H", &PUSED, 0},
      {1024, 0x1FFF, 1, false, "1FFFH", &PUSED, 0},
      {512, 0x01FF, 1, true, "", &PUSED, 512},
      {512, 0x0200, 1, false, "0200H", &PUSED, 0},  // PMEM has room, the chip has not
      {512, 0x01F8, 16, false, "0207H", &PUSED, 0},  // judged by its last word
      {1024, 0x2000, 4, true, "", &IUSED, 4},
      {1024, 0x2000, 8, false, "2007H", &IUSED, 0},
      {1024, 0x2004, 1, false, "2004H", &IUSED, 0},
      {1024, 0x2007, 1, true, "", &CUSED, 1},
      {1024, 0x2007, 2, false, "2008H", &CUSED, 0},
      {1024, 0x2008, 1, false, "2008H", &CUSED, 0},
      {1024, 0x213F, 1, true, "", &DUSED, 64},
      {1024, 0x2100, 16, true, "", &DUSED, 16},
      {1024, 0x2140, 1, false, "2140H", &DUSED, 0},
      {1024, 0x7FFF, 1, false, "7FFFH", &DUSED, 0},
  };
  for (const auto& c : cases) {
    resetglobals();
    PSIZE = c.psize;
    platform::ScriptedConsole con;
    EXPECT_EQ(store(c.address, c.count), c.stored ? 1 : 0) << std::hex << c.address;
    std::string expected =
        c.stored ? "" : std::string("Dirección inválida: "_cp) + c.message + "\n";
    EXPECT_EQ(con.output(), expected) << std::hex << c.address;
    EXPECT_EQ(*c.used, c.usedafter) << std::hex << c.address;
    // A rejected record stores none of its words, not even those that fit.
    Store r = regionof(c.address);
    EXPECT_EQ(r.words[0], c.stored && c.address == r.first() ? 0x1000 : 0) << std::hex << c.address;
  }
}

TEST_F(Image, ARecordWithoutAWholeWordIsNeitherStoredNorTested) {
  platform::ScriptedConsole con;
  // At a region's base, and far beyond any region's end.
  for (word address : {0x0000, 0x2000, 0x2007, 0x2100, 0x7FFF}) EXPECT_EQ(store(address, 0), 1);
  EXPECT_EQ(con.output(), "");
  EXPECT_EQ(PUSED + IUSED + CUSED + DUSED, 0);
}

TEST_F(Image, UsedCountKeepsTheHighestMarkAndGapsKeepTheirWords) {
  platform::ScriptedConsole con;
  PMEM[5] = 0x0777;
  ASSERT_EQ(store(0x0010, 2), 1);
  ASSERT_EQ(store(0x0000, 1), 1);
  EXPECT_EQ(PUSED, 18);
  EXPECT_EQ(PMEM[0], 0x1000);
  EXPECT_EQ(PMEM[5], 0x0777);  // stuffarray writes only the record's words
  EXPECT_EQ(PMEM[0x10], 0x1000);
  EXPECT_EQ(PMEM[0x11], 0x1001);

  // The same record again changes nothing.
  ASSERT_EQ(store(0x0010, 2), 1);
  EXPECT_EQ(PUSED, 18);
  EXPECT_EQ(PMEM[0x11], 0x1001);
}

TEST_F(Image, WordsAreKeptWithAllSixteenBits) {
  platform::ScriptedConsole con;
  word data[] = {0xFFF1};
  ASSERT_EQ(stuffarray(0x2007, CMEM, 0x2007, CSIZE, &CUSED, data, 1), 1);
  EXPECT_EQ(CMEM[0], 0xFFF1);
}

TEST_F(Image, CleararraysResetsOnlyTheUsedCounts) {
  PMEM[3] = 1;
  CMEM[0] = 2;
  PUSED = 4;
  CUSED = IUSED = DUSED = 1;
  PSIZE = 512;
  CMASK = 0x3FFF;
  DEFAULTCONFIG = 0x3FF3;
  cleararrays();
  EXPECT_EQ(PUSED + CUSED + IUSED + DUSED, 0);
  EXPECT_EQ(PMEM[3], 1);
  EXPECT_EQ(CMEM[0], 2);
  EXPECT_EQ(PSIZE, 512);
  EXPECT_EQ(DEFAULTCONFIG, 0x3FF3);
}

}  // namespace
