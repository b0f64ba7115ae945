#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"
#include "platform/console/scripted.h"
#include "support/pieces.h"

namespace {

std::vector<int> keysof(std::deque<std::string> pieces) {
  Pieces source;
  source.pieces = std::move(pieces);
  platform::Input input(source, platform::localechar);
  std::vector<int> keys;
  for (int k; (k = input.readkey()) >= 0;) keys.push_back(k);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

const Case CASES[] = {
    {"plain letters", "aZ9", {'a', 'Z', '9'}},
    {"Enter", "\r", {13}},
    {"line feed", "\n", {10}},
    {"Backspace (DEL)", "\x7f", {8}},
    {"Ctrl-H", "\x08", {8}},
    {"Ctrl-Z", "\x1a", {26}},
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
    {"SS3 arrows", "\x1bOA\x1bOD", {0, 72, 0, 75}},
    {"CSI Home End", "\x1b[H\x1b[F", {0, 71, 0, 79}},
    {"SS3 Home End", "\x1bOH\x1bOF", {0, 71, 0, 79}},
    {"tilde editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
     {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81}},
    {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
    {"tilde F1-F12",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {0, 59, 0, 60, 0, 61, 0, 62, 0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
    {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {0, 59, 0, 60, 0, 61, 0, 62, 0, 63}},
    {"rxvt Home End", "\x1b[7~\x1b[8~", {0, 71, 0, 79}},
    {"modifiers are ignored", "\x1b[1;5A\x1b[5;2~", {0, 72, 0, 73}},
    {"lone ESC at the end", "\x1b", {27}},
    {"ESC ESC", "\x1b\x1b", {27, 27}},
    // Alt+key: ESC and the key at once, the PC's Alt code of the key.
    {"Alt with a letter, either case", "\x1b" "b\x1b" "B\x1bq\x1bm", {0, 48, 0, 48, 0, 16, 0, 50}},
    {"Alt with digits and their shifted signs", "\x1b" "1\x1b!\x1b" "0\x1b=\x1b+", {0, 120, 0, 120, 0, 129, 0, 131, 0, 131}},
    {"Alt with punctuation", "\x1b;\x1b,\x1b/\x1b\\\x1b|\x1b`", {0, 39, 0, 51, 0, 53, 0, 43, 0, 43, 0, 41}},
    {"Alt+[ and Alt+O, nothing after them", "\x1b[", {0, 26}},
    {"Alt+O", "\x1bO", {0, 24}},
    {"Alt+Space is a space", "\x1b ", {' '}},
    {"ESC then a control byte", "\x1b\r", {27, 13}},
    {"unknown CSI is swallowed", "\x1b[Z\x1b[99~\x1b[E", {}},
    {"unknown SS3 is swallowed", "\x1bOx", {}},
    {"unknown sequence between keys", "a\x1b[200~b", {'a', 'b'}},
    {"a control byte cuts a sequence", "\x1b[1\rq", {13, 'q'}},
};

TEST(KeyDecoding, BytesToPcKeyCodes) {
  for (const auto& c : CASES) EXPECT_EQ(keysof({c.bytes}), c.keys) << c.name;
}

TEST(KeyDecoding, ASequenceSplitAcrossReads) {
  EXPECT_EQ(keysof({"\x1b", "[", "A"}), (std::vector<int>{0, 72}));
  // The cut falls inside the number: 1 and 5 must join to 15, F5 (0, 63), and the x after the
  // tilde must survive as a key of its own.
  EXPECT_EQ(keysof({"\x1b[1", "5~x"}), (std::vector<int>{0, 63, 'x'}));
  EXPECT_EQ(keysof({"\x1b", "b"}), (std::vector<int>{0, 48}));  // Alt+B, the letter within the timeout
}

TEST(KeyDecoding, EscapeThenAPauseThenALetterAreTwoKeys) {
  // An empty piece: the timeout passes with nothing typed.
  EXPECT_EQ(keysof({"\x1b", "", "b"}), (std::vector<int>{27, 'b'}));
  // With the pause, ESC [ stands as Alt+[ (0, 26), and the late b is not taken as the end of a
  // sequence.
  EXPECT_EQ(keysof({"\x1b[", "", "b"}), (std::vector<int>{0, 26, 'b'}));
}

// Never says anything within the timeout: the user typed ESC alone.
struct Silent : platform::ByteSource {
  std::string first;
  int reads = 0;
  int read(uint8_t* dst, size_t, int timeout_ms) override {
    if (reads++ == 0) {
      dst[0] = uint8_t(first[0]);
      return 1;
    }
    // A negative timeout means waiting without limit, which would hang here, so it reports the end
    // with -1; a finite one simply runs out with 0.
    return timeout_ms < 0 ? -1 : 0;
  }
};

// A test's script is CP437 already: each of its bytes is that key.
TEST(KeyDecoding, AScriptsByteIsItsCp437Key) {
  platform::ScriptedConsole con{"\xa2"};
  EXPECT_EQ(platform::readkey(), 0xA2);
}

TEST(KeyDecoding, LoneEscapeAfterTheTimeout) {
  Silent source;
  source.first = "\x1b";
  platform::Input input(source, platform::localechar);
  EXPECT_EQ(input.readkey(), 27);
}

// How long a key read waits for the rest of a sequence: long enough for a
// terminal's escape sequence or Alt+key over a slow link, short enough that
// ESC alone still feels at once.
TEST(KeyDecoding, TheEscapeTimeoutIs50Ms) {
  struct Timeouts : platform::ByteSource {
    std::vector<int> asked;
    int read(uint8_t* dst, size_t, int timeout_ms) override {
      asked.push_back(timeout_ms);
      if (asked.size() > 1) return timeout_ms < 0 ? -1 : 0;
      dst[0] = 0x1b;
      return 1;
    }
  } source;
  platform::Input input(source, platform::localechar);
  EXPECT_EQ(input.readkey(), 27);
  EXPECT_EQ(platform::ESCAPE_TIMEOUT_MS, 50);
  ASSERT_GE(source.asked.size(), 2u);
  EXPECT_EQ(source.asked[0], -1);  // the first byte: as long as it takes
  EXPECT_EQ(source.asked[1], 50);
}

TEST(KeyDecoding, KeyReadyStaysTrueUntilTheScanCodeIsRead) {
  Pieces source;
  source.pieces = {"\x1b[B"};
  platform::Input input(source, platform::localechar);
  EXPECT_TRUE(input.keyready());
  EXPECT_EQ(input.readkey(), 0);
  EXPECT_TRUE(input.keyready());
  EXPECT_EQ(input.readkey(), 80);
  EXPECT_FALSE(input.keyready());
}

TEST(KeyDecoding, KeyReadyIsFalseForASwallowedSequence) {
  Pieces source;
  source.pieces = {"\x1b[Z"};
  platform::Input input(source, platform::localechar);
  EXPECT_FALSE(input.keyready());
}

}  // namespace
