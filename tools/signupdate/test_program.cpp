// For signupdate's test: writes a file in the form of a Windows program whose version resource names
// the given version.
//   test_program <version> <size> <out-file>
#include <cstdio>
#include <fstream>
#include <string>

#include "update/tests/program_image.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: test_program <version> <size> <out-file>\n", stderr);
    return 2;
  }
  const std::string image = vantrel::update::testing::ProgramWithVersion(argv[1], std::stoul(argv[2]));
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << image;
  return out.flush() ? 0 : 1;
}
