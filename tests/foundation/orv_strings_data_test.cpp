#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] =
    "key\tita\tdeu\tspa\tfra\tdut\tpor\trus\tjap\tkor\ttur\tara\theb\tron\tch1\tch2";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

// What a translation must carry over from its key: the argument places, the
// variant separators and the bold markup.
std::multiset<std::string> Carried(const std::string& text) {
  static const std::regex pattern(R"(\{\d\}|\|\||</?b>)");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

TEST(OrvStringsData, TheInterfaceTextTable) {
  std::ifstream file(fs::path(ORV_SOURCE_RESOURCES) / "strings" / "ORV_strings.tsv",
                     std::ios::binary);
  ASSERT_TRUE(file);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  EXPECT_EQ(QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8().toStdString(),
            text)
      << "not UTF-8";
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::istringstream lines(text);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, kHeader);
  std::vector<std::string> keys;
  std::set<std::string> unique;
  const std::set<size_t> full_languages = {1, 2, 3, 4};  // ita, deu, spa, fra
  while (std::getline(lines, line)) {
    const std::vector<std::string> cells = SplitTabs(line);
    ASSERT_EQ(cells.size(), 16u) << line;
    const std::string& key = cells[0];
    keys.push_back(key);
    EXPECT_TRUE(unique.insert(key).second) << "twice: " << key;
    for (size_t i = 1; i < cells.size(); ++i) {
      if (cells[i].empty()) {
        EXPECT_FALSE(full_languages.contains(i)) << key << " column " << i;
        continue;
      }
      EXPECT_EQ(Carried(cells[i]), Carried(key)) << key << " -> " << cells[i];
      EXPECT_EQ(cells[i].ends_with(' '), key.ends_with(' ')) << key << " -> " << cells[i];
    }
  }
  ASSERT_EQ(keys.size(), 332u);
  EXPECT_EQ(keys.front(), "Ready to start");
  EXPECT_EQ(keys.back(), "Time");
  // Keys that look like slips are kept as the program asks for them.
  for (const char* odd :
       {"Use this pattern in the ",
        "The ID {1}, which you are removing is needed to mark some sections. ", "If you don",
        "If you lost your password, we", "If you lose your password, we", "Drills|=|Exercises",
        "Enter the email address associated with your ORV account, and we",
        "Control-click on a the \"R\" text link, to mark this dot as Root and the other dots with "
        "the corrsponding intervals (M2, M3 etc).",
        "&Up && Down:", "Created with Orvelle",
        "Your initial password was sent to your email address."}) {
    EXPECT_TRUE(unique.contains(odd)) << odd;
  }
}

}  // namespace
}  // namespace orv
