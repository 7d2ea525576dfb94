// Writes the seed inputs of both harnesses from the test builders:
//   make_seeds <biff seeds folder> <compound-file seeds folder>
#include <fstream>
#include <string>

#include "support/biff_builder.h"

using namespace ferrith::testing;

static void write(const std::string& path, const std::string& bytes) {
  // Binary mode keeps 0x0A bytes from being translated on Windows. The folder must already exist,
  // because ofstream creates files but not directories.
  std::ofstream(path, std::ios::binary) << bytes;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string biff = argv[1], cfb = argv[2];
  // The 0x0207 STRING record must directly follow its formula, since BIFF stores a formula's text
  // result there.
  std::string cells = number_record(0, 0, 3) + rk_record(0, 1, 7) + labelsst_record(1, 0, 0) +
                      label_record_biff8(1, 1, u"label \u0416") + boolerr_record(2, 0, 1, false) +
                      formula_record(2, 1, 0, 0) + record(0x0207, biff8_string(u"text")) +
                      formula_record(2, 2, 1.5) + blank_record(3, 0);
  const std::string biff8 = biff_stream({{"One", cells}, {"Chart", "", 2, 0x0020}, {"Two", number_record(5, 5, 1)}},
                                        {u"shared", u"\u0431\u0443\u043a\u0432\u044b"});
  // BIFF5 strings are single bytes with no encoding of their own, so the 0x0042 record names code
  // page 1251 for the Cyrillic ones.
  std::string codepage;
  put16(codepage, 1251);
  const std::string biff5 = biff_stream({{"\xCB\xE8\xF1\xF2", label_record_biff5(0, 0, "\xCF\xF0\xE8") +
                                                                   number_record(1, 1, 2.5)}},
                                        {}, false, record(0x0042, codepage));
  write(biff + "/biff8.bin", biff8);
  write(biff + "/biff5.bin", biff5);
  write(cfb + "/small.xls", compound_file_bytes(biff8));
  // Compound files keep streams under 4096 bytes in the mini stream; zero padding to 6000 puts
  // this one in ordinary sectors.
  std::string big = biff8;
  big.resize(6000, '\0');
  write(cfb + "/big.xls", compound_file_bytes(big));
  write(cfb + "/book.xls", compound_file_bytes(biff5, "Book"));
  return 0;
}
