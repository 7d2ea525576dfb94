/*
 * Writes small files in many encodings to a temporary folder, searches them and compares the
 * outcome with a fixed text or with one computed in a simpler way. An outcome is flattened to one
 * string, the returned value followed by the entry left in the global results dictionary, so one
 * comparison covers both. That dictionary must be emptied before a search and read right after it.
 * Other tests call the decoder, the lower-casing and the byte loops directly. Random input comes
 * from fixed seeds, so a failing round can be repeated.
 */
#include <iconv.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <random>

#include <unicode/uchar.h>

#include "byte_scan.h"
#include "readers/text_encoding.h"
#include "readers/text_file.h"
#include "result_dictionary.h"
#include "search_job.h"
#include "temp_folder.h"
#include "text_scanner.h"
#include "unicode.h"

namespace ferrith {
namespace {

using testing::temp_folder;

// `utf8` in `encoding`, by the C library's converter (not the one under test).
std::string encode(const std::string& utf8, const char* encoding) {
  // The LE and BE encoding names make iconv write no byte order mark, so the tables put one in
  // front themselves where a row needs it.
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  // Four output bytes per input byte leave room for UTF-32, where one ASCII byte becomes four.
  // iconv counts out_left down as it writes, so the size minus what is left is the length of the
  // result.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

std::string entry_of(const std::string& path) {
  // Shows the entry as [before|match|after], or none if the path has no entry.
  for (const auto& [p, e] : resultdic.snapshot())
    if (p == path) return "[" + e[0] + "|" + e[1] + "|" + e[2] + "]";
  return "none";
}

// The outcome and the recorded entry, as one text.
std::string search(const std::string& path, const std::string& words) {
  resultdic.clear();
  const search_job_result r = search_string_in_file(path, words);
  // A result without a value means no match, the path itself means a hit, and other text is an
  // error message. The entry is added in all three cases, so an entry left behind by a failed
  // search shows up too.
  return (r ? (*r == path ? std::string("hit") : "error: " + *r) : std::string("nothing")) + " " + entry_of(path);
}

// Calls the reader directly to choose the chunk size. Its exceptions arrive here as they are and
// are marked "thrown: ", whereas search() sees them as a returned "Error reading" text.
std::string search_in_chunks(const std::string& path, const std::string& words, std::size_t chunk) {
  resultdic.clear();
  search_job_result r;
  try {
    r = readers::search_text_file_in_chunks({path, words}, chunk);
  } catch (const std::exception& e) {
    r = std::string("thrown: ") + e.what();
  }
  return (r ? (*r == path ? std::string("hit") : *r) : std::string("nothing")) + " " + entry_of(path);
}

const std::string russian =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. В чащах юга жил бы цитрус? Да, но фальшивый "
    "экземпляр! Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.";
const std::string japanese =
    "いろはにほへと ちりぬるを わかよたれそ つねならむ うゐのおくやま けふこえて あさきゆめみし ゑひもせす。"
    "日本語の文章を検索するためのテストです。東京都の天気は晴れです。";
const std::string chinese =
    "我能吞下玻璃而不伤身体。这是一个用于测试的中文文本，包含常用汉字和标点符号。北京的天气很好，我们去公园散步吧。";
// Includes œ, which WINDOWS-1252 has and ISO-8859-1 lacks. Like the other samples it is written to
// a file without a byte order mark, so the reader has only the bytes to tell the encoding from.
const std::string french =
    "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë au delà des îles, près du mälström "
    "où brûlent les novæ. Voilà une crème brûlée très appréciée à Noël.";

std::string random_bytes(std::size_t n) {
  // The fixed seed gives the same bytes on each run; the cast keeps the low eight bits of each
  // number.
  std::mt19937 rng(7);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(rng()));
  return out;
}

TEST(TextFile, OutcomesAndContexts) {
  temp_folder t;
  // An empty expected text stands for a decoding error without an entry, and "?" for either no
  // match or an error, since random bytes may or may not decode.
  struct row {
    const char* name;
    std::string bytes;
    const char* words;
    std::string expected;
  };
  // The match comes about 3000 bytes before the invalid 0xFF, so the reader meets it long before
  // the error. The entry must still be missing at the end.
  const std::string late_bad = "\xEF\xBB\xBF" "found here " + std::string(3000, 'x') + "\xFF";
  // Contexts are lower-cased and hold at most 20 characters on each side, counted as characters
  // and not bytes: in first.txt, "hijklmnopqrstuvwxyz" and the blank make 20. The UTF-32LE mark
  // begins with the UTF-16LE mark FF FE, so that row also checks that the longer one wins; its
  // explicit length 4 keeps the two NUL bytes.
  const row rows[] = {
      {"empty.txt", "", "word", "nothing none"},
      {"bom.txt", "\xEF\xBB\xBFHello world", "hello", "hit [|hello| world]"},
      {"crlf.csv", "line one\r\nline two\rthree\n", "one", "hit [line |one|\nline two\nthree\n]"},
      {"caps.txt", "The QUICK Brown fox", "quick", "hit [the |quick| brown fox]"},
      {"ref.html", "<p class=\"X\">a &amp; b</p>", "&amp;", "hit [<p class=\"x\">a |&amp;| b</p>]"},
      {"ref2.html", "<p>a &amp; b</p>", "a & b", "nothing none"},
      {"tag.html", "<P CLASS=\"Big\">", "class=\"big\"", "hit [<p |class=\"big\"|>]"},
      {"first.txt", "0123456789abcdefghijKLMNOPQRSTUVWXYZ word 1 word 2", "word",
       "hit [hijklmnopqrstuvwxyz |word| 1 word 2]"},
      {"dotted.txt", "\xC4\xB0stanbul", "stanbul", "hit [i\xCC\x87|stanbul|]"},
      {"sigma.txt", "ΟΔΟΣ. ΣΟΦΟΣ'", "οδος", "hit [|οδος|. σοφος']"},
      {"final.txt", "ΟΔΟΣ. ΣΟΦΟΣ'", "οδoς", "nothing none"},
      {"utf16le.txt", "\xFF\xFE" + encode("Hello World\r\nÄpfel", "UTF-16LE"), "äpfel", "hit [hello world\n|äpfel|]"},
      {"utf16be.txt", "\xFE\xFF" + encode("Hello World", "UTF-16BE"), "world", "hit [hello |world|]"},
      {"utf32le.txt", std::string("\xFF\xFE\0\0", 4) + encode("Grüße", "UTF-32LE"), "grüße", "hit [|grüße|]"},
      {"utf16-nobom.txt", encode("Hello World", "UTF-16LE"), "hello", "nothing none"},
      {"cp1251.txt", encode(russian, "WINDOWS-1251"), "французских", "hit [ же ещё этих мягких |французских| булок, да выпей чаю]"},
      {"sjis.txt", encode(japanese, "SHIFT_JIS"), "東京都", "hit [日本語の文章を検索するためのテストです。|東京都|の天気は晴れです。]"},
      {"gb18030.txt", encode(chinese, "GB18030"), "北京", "hit [测试的中文文本，包含常用汉字和标点符号。|北京|的天气很好，我们去公园散步吧。]"},
      {"cp1252.txt", encode(french, "WINDOWS-1252"), "crème brûlée", "hit [les novæ. voilà une |crème brûlée| très appréciée à no]"},
      {"late-bad.txt", late_bad, "found", ""},  // expected below: an error, and no entry
      {"binary.txt", random_bytes(4096), "binary", "?"},
  };
  for (const row& r : rows) {
    const std::string path = t.write(r.name, r.bytes);
    const std::string got = search(path, r.words);
    // The rest of this message depends on the encoding and position, so only its beginning is
    // compared.
    if (r.expected.empty())
      EXPECT_EQ(got.rfind("error: Error reading " + path + ": cannot decode", 0), 0u) << r.name << ": " << got;
    else if (r.expected == "?")
      EXPECT_TRUE(got == "nothing none" || got.rfind("error: Error reading " + path + ": ", 0) == 0) << got;
    else
      EXPECT_EQ(got, r.expected) << r.name;
    if (r.expected.empty()) {
      EXPECT_EQ(got.substr(got.size() - 5), " none") << r.name;
    }
  }
}

TEST(TextFile, DecodersAreStrict) {
  // The holes of the windows code pages, which ICU alone would read as C1
  // controls, and bytes that ICU itself refuses.
  struct row {
    const char* encoding;
    std::string bytes;
    const char* expected;
  };
  const row rows[] = {
      {"WINDOWS-1252", "ok \x80 \x8D", "cannot decode byte 0x8D at offset 15 as WINDOWS-1252"},
      {"WINDOWS-1252", "ok \x81", "cannot decode byte 0x81 at offset 13 as WINDOWS-1252"},
      {"WINDOWS-1250", "\x83", "cannot decode byte 0x83 at offset 10 as WINDOWS-1250"},
      {"WINDOWS-1251", "\x98", "cannot decode byte 0x98 at offset 10 as WINDOWS-1251"},
      {"WINDOWS-1253", "\xAA", "cannot decode byte 0xAA at offset 10 as WINDOWS-1253"},
      {"cp1257", "\xA5", "cannot decode byte 0xA5 at offset 10 as cp1257"},
      {"WINDOWS-1251", "\x80\x81\x9F", "\xd0\x82\xd0\x83\xd1\x9f"},
      {"SHIFT_JIS", "\x82\xA0\x82", "cannot decode byte 0x82 at offset 12 as SHIFT_JIS"},
      {"SHIFT_JIS", "a\xFF", "cannot decode byte 0xFF at offset 11 as SHIFT_JIS"},
      {"UTF-16LE", "a", "cannot decode byte 0x61 at offset 10 as UTF-16LE"},
      {"UTF-16LE", std::string("\x00\xD8\x41\x00", 4), "cannot decode bytes 0x00 0xD8 at offset 10 as UTF-16LE"},
      {"ASCII", "abc\xC3\xA9", "cannot decode byte 0xC3 at offset 13 as ASCII"},
      {"UHC", encode("한국어", "CP949"), "한국어"},  // the detector's name for Korean: ICU's windows-949
  };
  for (const row& r : rows) {
    std::string out;
    try {
      readers::strict_decoder decoder(r.encoding);
      // The 10 is the offset of the first byte within the file, and messages count from it: in "ok
      // \x80 \x8D" the bad byte has index 5 and is reported at 15. With true the input ends here,
      // so a half character such as the last 0x82 of the SHIFT_JIS row is an error.
      decoder.decode(r.bytes, 10, true, out);
    } catch (const std::runtime_error& e) {
      // The message replaces whatever was decoded before the bad byte, so the table needs just one
      // column for text and errors.
      out = e.what();
    }
    EXPECT_EQ(out, r.expected) << r.encoding;
  }
  for (const char* missing : {"VISCII", "ISO-8859-16", "X-NO-SUCH-ENCODING"}) {
    try {
      // An unknown encoding must be refused by the constructor, before there are bytes to decode;
      // reaching the next line is the failure.
      readers::strict_decoder decoder(missing);
      ADD_FAILURE() << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "no decoder for the encoding " + std::string(missing));
    }
  }
}

TEST(TextFile, BadInputGivesItsErrorTextAndNeverHangs) {
  temp_folder t;
  const std::string folder = t.folder("notes.txt");
  const std::string gone = t / "gone.txt";
  // A symbolic link to itself, which the system gives up on with ELOOP.
  const std::string loop = t.link("loop.txt", "loop.txt");
  const std::string fifo = t / "pipe.txt";
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  // /dev/zero below would open but never end. Both must be refused by file type rather than read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string device = t.link("/dev/zero", "zero.csv");
  const std::string null_device = t.link("/dev/null", "null.html");
  // The name is not valid UTF-8, yet the path must come back byte for byte, or the hit would not
  // be recognised as one.
  const std::string odd_name = t.write("caf\xE9\xFF.txt", "A word in a file with an odd name");
  struct row {
    std::string path;
    std::string expected;
  };
  const row rows[] = {
      {folder, "error: Error reading " + folder + ": Is a directory none"},
      {gone, "error: Error reading " + gone + ": No such file or directory none"},
      {loop, "error: Error reading " + loop + ": Too many levels of symbolic links none"},
      {fifo, "error: Error reading " + fifo + ": not a regular file none"},
      {device, "error: Error reading " + device + ": not a regular file none"},
      {null_device, "error: Error reading " + null_device + ": not a regular file none"},
      {odd_name, "hit [a |word| in a file with an o]"},
  };
  for (const row& r : rows) EXPECT_EQ(search(r.path, "word"), r.expected) << r.path;

  const std::string locked = t.write("locked.txt", "word");
  // Mode 0 does not stop root, so the search below runs without privileges to get the refusal even
  // when the tests run as root.
  chmod(locked.c_str(), 0);
  EXPECT_EQ(testing::run_unprivileged([&] { return search(locked, "word"); }),
            "error: Error reading " + locked + ": Permission denied none");
}

// Lower-cases the whole unit at once and records its hit: what reading the
// file whole gives.
std::string whole_text_reference(const std::string& path, const std::string& text, const std::string& words) {
  // Line ends are translated before lower-casing, in one pass: "a\r\nb\rc" becomes "a\nb\nc". The
  // words must already be lower-cased, as they are looked up unchanged in the lower-cased text.
  std::string translated;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      translated.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      translated.push_back(text[i]);
    }
  }
  resultdic.clear();
  const std::string lower = to_lower(translated);
  if (lower.find(words) == std::string::npos) return "nothing none";
  result_add_to_dic(words, path, lower, resultdic);
  return "hit " + entry_of(path);
}

TEST(TextFile, ChunkSizesNeverChangeTheOutcome) {
  temp_folder t;
  // Random texts of pieces that lower-casing and line ends treat specially:
  // sigmas with case-ignorable neighbours, CR/LF pairs, dotted capital I,
  // multi-byte letters, and long runs without white space.
  const char* const pieces[] = {"Σ", "ς", ".", "'", "A", "b", " ", "\r", "\n", "\r\n", "İ", "é", "ΟΔΟΣ", "x",
                                "😀", "Ǆ", "ß", ":", "\xCC\x81" /* combining acute */, "ΑΣ'.", "Z"};
  std::mt19937 rng(20261221);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    // Between 20 and 319 pieces, so the text is never empty and the modulo below is defined.
    const int count = 20 + static_cast<int>(rng() % 300);
    for (int i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    // Words that occur (taken from the lower-cased text) and words that do not.
    const std::string lower = to_lower(text);
    // A random byte may lie inside a character; the loop steps back over UTF-8 continuation bytes
    // (10xxxxxx) to its first byte.
    std::size_t at = rng() % lower.size();
    while (at > 0 && (static_cast<unsigned char>(lower[at]) & 0xC0) == 0x80) --at;
    // Takes one to four whole characters from there.
    std::string words = lower.substr(at, advance_code_points(lower, at, 1 + rng() % 4) - at);
    // This text still has its carriage returns, while the reader turns them into line feeds, so
    // words containing one could not be found.
    if (trim_white_space(words).empty() || words.find('\r') != std::string::npos) words = "ς";
    for (const std::string& w : {words, std::string("σς"), std::string("zzz")}) {
      const std::string path = t.write("r" + std::to_string(round) + ".txt", text);
      const std::string expected = whole_text_reference(path, text, w);
      // A chunk of one byte splits multi-byte characters and CR/LF pairs; 1 << 20 is larger than
      // any text made here and reads it in one go.
      for (const std::size_t chunk : {1, 2, 3, 5, 8, 13, 64, 1 << 20})
        ASSERT_EQ(search_in_chunks(path, w, chunk), expected) << "round " << round << " chunk " << chunk;
    }
  }
}

TEST(TextFile, ChunkSizesNeverChangeTheOutcomeOfOtherEncodings) {
  temp_folder t;
  struct row {
    const char* name;
    std::string bytes;
    const char* words;
  };
  // The emoji takes two UTF-16 units, so small chunks cut between them as well as inside them. The
  // last two rows have a match and then an incomplete character at the end of the file.
  const row rows[] = {
      {"u16.txt", "\xFF\xFE" + encode(russian + "\r\n" + japanese + "\r" + chinese + " 😀 ΟΔΟΣ", "UTF-16LE"), "😀 οδος"},
      {"u16b.txt", "\xFE\xFF" + encode(japanese + "\r\n\r\n" + chinese, "UTF-16BE"), "東京都"},
      {"cp1251.csv", encode(russian + "\r\n" + russian, "WINDOWS-1251"), "толчок"},
      {"sjis.html", encode(japanese + "\r\n" + japanese, "SHIFT_JIS"), "天気"},
      {"gb.txt", encode(chinese + chinese, "GB18030"), "公园"},
      {"bad-after-hit.txt", "\xEF\xBB\xBFword " + std::string(500, 'y') + "\xC3", "word"},
      {"odd-utf16.txt", "\xFF\xFE" + encode("word", "UTF-16LE") + "!", "word"},
  };
  for (const row& r : rows) {
    const std::string path = t.write(r.name, r.bytes);
    // The reader's own result for one large chunk is the reference here, so this loop proves only
    // that the results agree; the check after it proves they are of the right kind.
    const std::string expected = search_in_chunks(path, r.words, 1 << 20);
    for (const std::size_t chunk : {1, 2, 3, 4, 7, 100, 4096}) EXPECT_EQ(search_in_chunks(path, r.words, chunk), expected) << r.name << " " << chunk;
    // The row's name decides the expected kind: a new row that should fail needs "odd" or "bad" in
    // its name, and others must avoid both.
    if (std::string(r.name).find("odd") == std::string::npos && std::string(r.name).find("bad") == std::string::npos)
      EXPECT_EQ(expected.rfind("hit [", 0), 0u) << r.name << ": " << expected;
    else
      EXPECT_EQ(expected.rfind("thrown: cannot decode", 0), 0u) << r.name << ": " << expected;
  }
}

TEST(TextFile, WordsThatLowerCasingReachesFromOutsideAscii) {
  // The text is searched before it is lower-cased, for the stretches of the
  // words that only ASCII letters can give; the Kelvin sign and the dotted
  // capital I lower-case to k and i, so those letters are left to the full
  // search.
  temp_folder t;
  struct row {
    std::string text;
    const char* words;
  };
  const row rows[] = {
      {"The \u212Aelvin scale", "kelvin"},  {"The \u212Aelvin scale", "the kelvin"},
      {"x\u212A\u212Ay", "xkky"},          {"ANI\u0130 word", "ani"},
      {"ANI\u0130 word", "anii"},           {"ANI\u0130 word", "i\u0307 word"},
      {"k\u212AK", "kkk"},                  {"\u0130\u0130", "i"},
      {"ОЧЕНЬ Большой ДОМ", "большой дом"}, {"Straße STRASSE", "strasse"},
      {"ab" + std::string(100, 'c') + "AB", "ab"},
  };
  for (const row& r : rows) {
    const std::string path = t.write("w.txt", r.text);
    const std::string expected = whole_text_reference(path, r.text, r.words);
    // Without this, a row where both ways find nothing would pass unnoticed.
    EXPECT_EQ(expected.rfind("hit", 0), 0u) << r.text << " / " << r.words;
    for (const std::size_t chunk : {1, 2, 3, 6, 1 << 20})
      EXPECT_EQ(search_in_chunks(path, r.words, chunk), expected) << r.text << " / " << r.words << " " << chunk;
  }
}

TEST(TextFile, OnlyTwoCharactersOutsideAsciiLowerCaseIntoIt) {
  // What the search before lower-casing relies on.
  std::vector<char32_t> into_ascii;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Skips characters that lower-casing leaves alone. Surrogates are among them, so none is
    // passed on to be encoded as UTF-8.
    if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) continue;
    std::string s;
    append_utf8(s, c);
    // In UTF-8 a byte below 0x80 is always a whole ASCII character, so looking at single bytes is
    // enough.
    for (const char b : to_lower(s))
      if (static_cast<unsigned char>(b) < 0x80) {
        into_ascii.push_back(c);
        break;
      }
  }
  // If a Unicode update adds a character here, the search before lower-casing has to leave its
  // ASCII letter to the full search too.
  EXPECT_EQ(into_ascii, (std::vector<char32_t>{0x0130, 0x212A}));
}

TEST(TextFile, ByteLoopsAgreeWithPlainOnes) {
  std::mt19937 rng(99);
  const char* const parts[] = {"a", "Z", " ", "é", "😀", "\xC3", "\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xE0\x80\x80", "\xC0\xAF", "xq", "XQ", "\xFF"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 120);
    // Three draws in four take one of the first four parts, which are valid, to get longer valid
    // stretches between the broken ones: lone bytes, an encoded surrogate, a value past U+10FFFF
    // and overlong forms.
    for (int i = 0; i < n; ++i) text += rng() % 4 ? parts[rng() % 4] : parts[rng() % std::size(parts)];
    ASSERT_EQ(is_valid_utf8_wide(text.data(), text.size()), is_valid_utf8(text)) << round;
    // An empty text has only offset 0, and a modulo by its size would be undefined.
    const std::size_t from = text.empty() ? 0 : rng() % text.size();
    std::size_t plain = from;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80) ++plain;
    ASSERT_EQ(skip_ascii(text.data(), from, text.size()), plain) << round;
    const std::size_t distance = rng() % 5;
    // The size of the text stands for "not found". The first byte is compared after setting bit
    // 0x20, so x and X both match, while Q must match exactly: in "xq XQ" with distance 1 the
    // answer is 3. At distance 0 one byte would have to be both, so nothing is found.
    std::size_t pair = text.size();
    for (std::size_t p = from; p + distance < text.size(); ++p)
      if ((static_cast<unsigned char>(text[p]) | 0x20) == 'x' && text[p + distance] == 'Q') {
        pair = p;
        break;
      }
    ASSERT_EQ(find_byte_pair(text.data(), from, text.size(), 'x', 0x20, 'Q', 0, distance), pair) << round;
  }
}

TEST(TextFile, SafeCutsForLowerCasing) {
  struct row {
    const char* text;
    std::size_t cut;
  };
  // Cuts are byte offsets, and 0 means there is no safe place. White space is preferred over a
  // later boundary between plain letters: "abc def" gives 4, not 6.
  const row rows[] = {
      {"abc def", 4},         // after the last white space
      {"abc\ndef", 4},
      {"ΑΣΑ", 4},             // between A and Σ? no: between Σ and A neither; only A|Σ... none safe but A... see below
      {"ab", 1},              // two plain letters
      {"Σ'Σ", 0},             // nothing safe: sigmas and a case-ignorable
      {"a1", 1},              // next to a digit
      {"''", 0},
  };
  for (const row& r : rows) {
    const std::string_view text = r.text;
    const std::size_t cut = lower_case_safe_cut(text);
    if (std::string_view(r.text) == "ΑΣΑ") {
      EXPECT_EQ(cut, 0u);  // every boundary touches the sigma
      continue;
    }
    EXPECT_EQ(cut, r.cut) << r.text;
    if (cut != 0) {
      // This is what makes a cut safe: lower-casing the two parts separately gives the same as
      // lower-casing the whole. A sigma breaks it, because its lower-case form depends on the
      // letters around it.
      EXPECT_EQ(to_lower(text.substr(0, cut)) + to_lower(text.substr(cut)), to_lower(text)) << r.text;
    }
  }
}

}  // namespace
}  // namespace ferrith
