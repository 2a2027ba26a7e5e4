#pragma once

// A reader of the program's C++ sources that finds the texts handed to the
// translation catalogue. The sources are cut into tokens (comments, includes
// and the insides of literals left out), so a call is found only where the
// compiler would see one. From every call of an entry point (Translate,
// TranslateFmt, TranslateArgs, and any function that hands one of its
// parameters on to one of them) the text argument is followed as far as the
// file shows it: literals and their joins, both branches of a choice,
// constants and tables of the file, the values a local variable is given,
// the rows a loop walks, and the literals a called function returns. What it
// cannot follow (a text made at run time) is counted as skipped.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv::test {

enum class TTokenKind { Identifier, Literal, Number, Punct };

struct TToken {
  TTokenKind Kind;
  std::string Text;  // a literal's value, unescaped
  int Line = 0;
};

// The tokens of one C++ source text.
std::vector<TToken> Tokenize(const std::string& source);

// A place in the sources.
struct TSite {
  std::string File;
  int Line = 0;
  bool operator<(const TSite& other) const {
    return File != other.File ? File < other.File : Line < other.Line;
  }
};

struct TCatalogueScan {
  // Each text handed to the catalogue, with the places that hand it over.
  std::map<std::string, std::vector<TSite>> Texts;
  // Calls whose text the sources do not show (made at run time), each with
  // the argument as written.
  std::vector<std::pair<TSite, std::string>> Skipped;
  // The functions found to hand a parameter on: "name/index".
  std::set<std::string> Wrappers;
  // Literals with letters given straight to a setter that shows them
  // (setText, setToolTip, SetHeaderText, ...), past the catalogue.
  std::vector<std::pair<TSite, std::string>> ShownUntranslated;
  // Literals with words given as a window's title (setWindowTitle, the
  // title of a message, a question or a file dialog), past the catalogue.
  std::vector<std::pair<TSite, std::string>> TitleUntranslated;
  // Words written into a line of page HTML ("lines.push_back(...)") outside
  // its tags, past the catalogue: what each line shows of its own.
  std::vector<std::pair<TSite, std::string>> PageUntranslated;
};

// Scans named source texts (path -> text) as one program.
TCatalogueScan ScanSources(const std::map<std::string, std::string>& sources);
// Scans the .cpp and .h files under the folders of Root.
TCatalogueScan ScanFolders(const std::filesystem::path& root,
                           const std::vector<std::string>& folders);

}  // namespace orv::test
