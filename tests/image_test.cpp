#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "platform/console/cp437.h"
#include "platform/console/scripted.h"
#include "shell/state.h"
#include "support/state.h"

namespace {

class Image : public ::testing::Test {
 protected:
  FreshState fresh;
  MenuState& s = *fresh;
};

// The region a record at this word address goes to, tested from the top:
// the one whose base is the highest at or below it.
Store regionof(MenuState& s, word address) {
  ::Image image = menuimage(s);
  Store found = image.stores[0];
  for (int i = 0; i < image.count; ++i)
    if (image.stores[i].first() <= address) found = image.stores[i];
  return found;
}

// Stores count words 0x1000, 0x1001, ... at address into the region that the
// address belongs to, as the HEX reader does.
byte store(MenuState& s, word address, int count) {
  word data[16];
  for (int i = 0; i < count; ++i) data[i] = word(0x1000 + i);
  Store r = regionof(s, address);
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
      {1024, 0x03FF, 1, true, "", &s.PUSED, 1024},
      {1024, 0x0400, 1, false, "0400H", &s.PUSED, 0},
      {1024, 0x1FFF, 1, false, "1FFFH", &s.PUSED, 0},
      {512, 0x01FF, 1, true, "", &s.PUSED, 512},
      {512, 0x0200, 1, false, "0200H", &s.PUSED, 0},  // PMEM has room, the chip has not
      {512, 0x01F8, 16, false, "0207H", &s.PUSED, 0},  // judged by its last word
      {1024, 0x2000, 4, true, "", &s.IUSED, 4},
      {1024, 0x2000, 8, false, "2007H", &s.IUSED, 0},
      {1024, 0x2004, 1, false, "2004H", &s.IUSED, 0},
      {1024, 0x2007, 1, true, "", &s.CUSED, 1},
      {1024, 0x2007, 2, false, "2008H", &s.CUSED, 0},
      {1024, 0x2008, 1, false, "2008H", &s.CUSED, 0},
      {1024, 0x213F, 1, true, "", &s.DUSED, 64},
      {1024, 0x2100, 16, true, "", &s.DUSED, 16},
      {1024, 0x2140, 1, false, "2140H", &s.DUSED, 0},
      {1024, 0x7FFF, 1, false, "7FFFH", &s.DUSED, 0},
  };
  for (const auto& c : cases) {
    fresh.renew();
    s.PSIZE = c.psize;
    platform::ScriptedConsole con;
    EXPECT_EQ(store(s, c.address, c.count), c.stored ? 1 : 0) << std::hex << c.address;
    std::string expected =
        c.stored ? "" : std::string("Dirección inválida: "_cp) + c.message + "\n";
    EXPECT_EQ(con.output(), expected) << std::hex << c.address;
    EXPECT_EQ(*c.used, c.usedafter) << std::hex << c.address;
    // A rejected record stores none of its words, not even those that fit.
    Store r = regionof(s, c.address);
    EXPECT_EQ(r.words[0], c.stored && c.address == r.first() ? 0x1000 : 0) << std::hex << c.address;
  }
}

TEST_F(Image, ARecordWithoutAWholeWordIsNeitherStoredNorTested) {
  platform::ScriptedConsole con;
  // At a region's base, and far beyond any region's end.
  for (word address : {0x0000, 0x2000, 0x2007, 0x2100, 0x7FFF}) EXPECT_EQ(store(s, address, 0), 1);
  EXPECT_EQ(con.output(), "");
  EXPECT_EQ(s.PUSED + s.IUSED + s.CUSED + s.DUSED, 0);
}

TEST_F(Image, UsedCountKeepsTheHighestMarkAndGapsKeepTheirWords) {
  platform::ScriptedConsole con;
  s.PMEM[5] = 0x0777;
  ASSERT_EQ(store(s, 0x0010, 2), 1);
  ASSERT_EQ(store(s, 0x0000, 1), 1);
  EXPECT_EQ(s.PUSED, 18);
  EXPECT_EQ(s.PMEM[0], 0x1000);
  EXPECT_EQ(s.PMEM[5], 0x0777);  // stuffarray writes only the record's words
  EXPECT_EQ(s.PMEM[0x10], 0x1000);
  EXPECT_EQ(s.PMEM[0x11], 0x1001);

  // The same record again changes nothing.
  ASSERT_EQ(store(s, 0x0010, 2), 1);
  EXPECT_EQ(s.PUSED, 18);
  EXPECT_EQ(s.PMEM[0x11], 0x1001);
}

TEST_F(Image, WordsAreKeptWithAllSixteenBits) {
  platform::ScriptedConsole con;
  word data[] = {0xFFF1};
  ASSERT_EQ(stuffarray(0x2007, s.CMEM, 0x2007, MenuState::CSIZE, &s.CUSED, data, 1), 1);
  EXPECT_EQ(s.CMEM[0], 0xFFF1);
}

TEST_F(Image, CleararraysResetsOnlyTheUsedCounts) {
  s.PMEM[3] = 1;
  s.CMEM[0] = 2;
  s.PUSED = 4;
  s.CUSED = s.IUSED = s.DUSED = 1;
  s.PSIZE = 512;
  s.CMASK = 0x3FFF;
  s.DEFAULTCONFIG = 0x3FF3;
  cleararrays(s);
  EXPECT_EQ(s.PUSED + s.CUSED + s.IUSED + s.DUSED, 0);
  EXPECT_EQ(s.PMEM[3], 1);
  EXPECT_EQ(s.CMEM[0], 2);
  EXPECT_EQ(s.PSIZE, 512);
  EXPECT_EQ(s.DEFAULTCONFIG, 0x3FF3);
}

}  // namespace
