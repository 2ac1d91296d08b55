// The build's contract tool: writes the program's contract to the file it is given (or to
// standard output), so the front end can be built from it without the program that embeds it.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "app/contract.h"

int main(int argc, char** argv) {
  try {
    const std::string contract = quenlow::app::program_contract();
    if (argc < 2) {
      std::fwrite(contract.data(), 1, contract.size(), stdout);
      return 0;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << contract;
      if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
      throw std::runtime_error("cannot write " + path);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "contract: %s\n", error.what());
    return 1;
  }
}
