#include "TreeFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

TreeFixture::TreeFixture(const std::vector<std::string>& specs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kd-tree-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const auto& spec : specs) Add(spec);
}

TreeFixture::~TreeFixture() {
  std::error_code ignored;
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

void TreeFixture::Add(const std::string& spec) {
  if (spec.size() < 3 || spec[1] != ' ') throw std::invalid_argument("bad spec: " + spec);
  std::string rest = spec.substr(2);
  switch (spec[0]) {
    case 'd':
      std::filesystem::create_directory(Path(rest));
      break;
    case 'f':
      std::ofstream(Path(rest)) << "x";
      break;
    case 'l': {
      std::size_t arrow = rest.find(" -> ");
      if (arrow == std::string::npos) throw std::invalid_argument("bad link: " + spec);
      if (symlink(rest.substr(arrow + 4).c_str(), Path(rest.substr(0, arrow)).c_str()) != 0)
        throw std::runtime_error("symlink failed: " + spec);
      break;
    }
    default:
      throw std::invalid_argument("bad spec: " + spec);
  }
}
