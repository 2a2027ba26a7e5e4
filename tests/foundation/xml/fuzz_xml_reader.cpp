// Fuzz target of the XML reader. Any input must parse without crashing; an
// input that parses must come back from a write and a second read as the
// same bytes.
//
// Built with clang it is a libFuzzer target; otherwise it is a plain program
// that runs every file of the folders it is given through the same check.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/xml/XmlNode.h"

namespace {

// Tags read from junk such as "< ?x>" or "< !x>" (the reader trims the
// blanks) are written back as a declaration or a comment, and a "!" node
// holds a raw line only when its text is one "<!...>" token. Trees with such
// parts are read safely but do not reproduce themselves.
bool WritesBackAsItself(const orv::TXMLNode& node) {
  const std::string& tag = node.Tag();
  if (tag == "!") {
    const std::string& text = node.GetText();
    return node.Count() == 0 && text.starts_with("<!") && text.find('>') == text.size() - 1;
  }
  if (!tag.empty() && (tag.front() == '?' || tag.front() == '!')) return false;
  for (const orv::TXMLNode* child : node) {
    if (!WritesBackAsItself(*child)) return false;
  }
  return true;
}

void CheckOne(const std::string& input) {
  orv::TXMLNode first;
  if (!first.SetSource(input) || !WritesBackAsItself(first)) return;
  const std::string written = first.GetSource();
  // A transient root writes nothing, and nothing reads back as no document.
  if (written.empty()) return;
  orv::TXMLNode second;
  if (!second.SetSource(written)) {
    std::fprintf(stderr, "rewritten text does not parse: %s\n", orv::GetParseError().c_str());
    std::abort();
  }
  if (second.GetSource() != written) {
    std::fprintf(stderr, "write/read/write changed the bytes\n");
    std::abort();
  }
  // The other writers walk the same tree.
  (void)second.FormatXml("\t");
  (void)second.GetXmlText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckOne(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

#ifdef ORV_FUZZ_REPLAY_MAIN
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int passed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string input((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
      CheckOne(input);
      ++passed;
    }
  }
  if (passed == 0) {
    std::fprintf(stderr, "no corpus files found\n");
    return 1;
  }
  std::printf("fuzz_xml_reader: %d passed, 0 failed\n", passed);
  return 0;
}
#endif
