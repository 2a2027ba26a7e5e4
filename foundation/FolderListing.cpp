/*
 * Lists either the files or the folders below one or more roots, as plain paths or as XML lines.
 * ListFolder splits the root list and has a single walker append what it finds to one shared
 * vector, a folder's own entries before those of its sub-folders. The mask test that filters names
 * can also be called by itself.
 */
#include "foundation/FolderListing.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

#include "foundation/Files.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

// "*.*" counts as everything only when it is the whole list; as a pattern it would refuse a name
// without a dot, such as README.
bool IsTrivialMask(std::string_view masks) {
  return masks.empty() || masks == "*" || masks == "*.*";
}

// ASCII case folded first, bytes as they are to break ties.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](char x, char y) { return fold(x) < fold(y); });
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [&](char x, char y) { return fold(x) < fold(y); });
  // "a.txt" and "A.txt" fold to the same text, so neither is less; the bytes then put "A.txt"
  // first, which keeps the order the same on every run.
  return less || (!greater && a < b);
}

// An XML line <tag>text</tag>, the text coded when it holds "<" or ">".
std::string Element(std::string_view tag, std::string_view text) {
  std::string code;
  const std::string coded = EncodeNodeText(text, code);
  std::string line = "<" + std::string(tag);
  if (!code.empty()) line += " EN=\"" + code + "\"";
  return line + ">" + coded + "</" + std::string(tag) + ">";
}

// Holds views of the masks and a reference to the vector, so the caller's strings and lines must
// outlive it.
class FolderWalk {
 public:
  FolderWalk(std::string_view folder_mask, std::string_view file_mask, int options,
             std::vector<std::string>& lines)
      : folder_mask_(folder_mask), file_mask_(file_mask), options_(options), lines_(lines) {}

  void WalkRoot(const std::string& root, int depth) {
    // The root comes with its trailing "/", so cutting its length from "/a/b/c.txt" under "/a/"
    // leaves "b/c.txt".
    root_length_ = root.size();
    Walk(root, depth);
  }

 private:
  void Walk(const std::string& folder, int depth) {
    for (const std::string& name : Entries(folder, (options_ & kListFolders) != 0)) {
      AddLines(folder, name);
    }
    // Depth 0 lists the root's own entries only, depth 1 also those one level down. A folder that
    // Entries leaves out is not entered either.
    if (depth <= 0) return;
    for (const std::string& name : Entries(folder, true)) Walk(folder + name, depth - 1);
  }

  // The names in a folder that pass the tests, folders ending in "/", in a
  // fixed order.
  std::vector<std::string> Entries(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be read adds no names and raises no error; a failure midway keeps the
    // names found so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      std::error_code status_error;
      const bool is_link = it->is_symlink(status_error);
      const bool is_folder = it->is_directory(status_error);
      // is_directory looks through links, so a link to a folder appears in neither kind of listing
      // and is never entered, which keeps a link cycle from looping the walk. A link to a file is
      // listed as a file.
      if (is_folder != folders || (is_folder && is_link)) continue;
      if (!IsTrivialMask(file_mask_) &&
          !MatchesMaskList(name, folders ? folder_mask_ : file_mask_))
        continue;
      names.push_back(folders ? name + PathDelimChar : name);
    }
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
  }

  void AddLines(const std::string& folder, const std::string& name) {
    const std::string path = folder + name;
    if ((options_ & kListXml) == 0) {
      lines_.push_back((options_ & kListRelativePath) ? path.substr(root_length_) : path);
      return;
    }
    const bool is_folder = (options_ & kListFolders) != 0;
    lines_.push_back(is_folder ? "<d>" : "<f>");
    // With neither path option set the full path is written, so an XML entry always has at least
    // one path.
    if ((options_ & kListFullPath) || !(options_ & kListRelativePath)) {
      lines_.push_back(Element("path", path));
    }
    if (options_ & kListRelativePath) {
      lines_.push_back(Element("path_rel", folder.substr(root_length_, 1000) + name));
    }
    lines_.push_back(is_folder ? "</d>" : "</f>");
  }

  std::string_view folder_mask_;
  std::string_view file_mask_;
  int options_;
  std::vector<std::string>& lines_;
  size_t root_length_ = 0;
};

}  // namespace

std::vector<std::string> ListFolder(std::string_view folders, std::string_view folder_mask,
                                    std::string_view file_mask, int depth, int options) {
  std::vector<std::string> lines;
  if (folders.empty()) return lines;
  const bool xml = (options & kListXml) != 0;
  const std::string wrapper = (options & kListFolders) ? "dirs" : "files";
  if (xml) lines.push_back("<" + wrapper + ">");
  FolderWalk walk(folder_mask, file_mask, options, lines);
  std::string rest(folders);
  std::string root;
  while (CutToken(rest, root, ";", true)) {
    if (!root.empty() && DirectoryExistsW(root)) walk.WalkRoot(AddTrailingSlash(root), depth);
  }
  if (xml) {
    lines.push_back("</" + wrapper + ">");
  } else if (options & kListSorted) {
    // Only plain lines are sorted, across all roots; sorting XML lines would tear the tags from
    // their contents.
    std::sort(lines.begin(), lines.end(), LessIgnoringCase);
  }
  return lines;
}

bool MatchesMaskList(std::string_view name, std::string_view masks) {
  if (IsTrivialMask(masks)) return true;
  const std::string file_name(name);
  for (;;) {
    const size_t separator = masks.find(';');
    // For "*.txt; *.xml" the second mask loses its leading space and then matches "A.XML". An
    // empty piece, as between ";;", matches nothing.
    const std::string mask = TrimText(masks.substr(0, separator));
    if (!mask.empty() && fnmatch(mask.c_str(), file_name.c_str(), FNM_CASEFOLD) == 0) return true;
    if (separator == std::string_view::npos) return false;
    masks.remove_prefix(separator + 1);
  }
}

}  // namespace orv
