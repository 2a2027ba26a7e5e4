/*
 * Turns the path of a damaged file into a sentence the learner understands. PartsBelow cuts the
 * path into names below the users' or data folder, and the number of names and their fixed places
 * decide what the file is. DamagedFileSentence tries the kinds from the most specific to the plain
 * file name. It relies on the global folders being set already.
 */
#include "shell/DamagedFileNames.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/TextHelpers.h"
#include "shell/DataFolders.h"
#include "shell/ModuleTypes.h"

namespace orv {

namespace {

// The parts of File's path below Folder; empty when it lies elsewhere.
std::vector<std::string> PartsBelow(const std::string& file, const std::string& folder) {
  // An empty folder is one not set yet, and nothing counts as lying below it.
  if (folder.empty()) return {};
  // Works on the text of the paths alone, so the file need not exist and links are not followed.
  const std::filesystem::path relative =
      std::filesystem::path(file).lexically_normal().lexically_relative(
          std::filesystem::path(folder).lexically_normal());
  std::vector<std::string> parts(relative.begin(), relative.end());
  // A first part ".." means outside the folder, "." the folder itself, and no parts at all that
  // the two paths cannot be related.
  if (parts.empty() || parts[0] == ".." || parts[0] == ".") return {};
  return parts;
}

// The title of the course whose code File_name carries before its extension
// ("bolu.sync"); empty when it names no course.
std::string CourseOfDataFile(const std::string& file_name) {
  const std::string code = std::filesystem::path(file_name).stem().string();
  const TOrvModuleType course = CodeToModuleType(UpperCaseAscii(code));
  return IsCourseModule(course) ? ModuleTypeToTitle(course) : std::string();
}

bool IsSettingsFile(const std::string& file, const std::vector<std::string>& in_users) {
  // Only a config.xml directly in the data folder counts, not one deeper down.
  if (PartsBelow(file, DataFolder) == std::vector<std::string>{"config.xml"}) return true;
  return in_users.size() == 2 && (in_users[1] == "user.cfg" || in_users[1] == "user.sync");
}

}  // namespace

std::string ProgressRecordOwner(const std::string& file) {
  // <users>/<key>/history/<course>/<record>/<file>
  const std::vector<std::string> parts = PartsBelow(file, UsersFolder);
  // Exactly five names are needed: u1/history/bolu/r1/f.xml fits, while a file lying directly in
  // the course's folder does not.
  if (parts.size() != 5 || parts[1] != "history") return {};
  const TOrvModuleType course = CodeToModuleType(UpperCaseAscii(parts[2]));
  return IsCourseModule(course) ? ModuleTypeToTitle(course) : std::string();
}

// The order of the tests matters: user.sync and a course's own .sync file must be recognised
// before the general .sync test, which would match them too.
std::string DamagedFileSentence(const std::string& file, const std::string& owner,
                                bool translation) {
  const std::vector<std::string> in_users = PartsBelow(file, UsersFolder);
  const std::string name = ExtractFileNameW(file);
  const std::string record_of = ProgressRecordOwner(file);
  // The course found in the path wins over the owner passed in; only the owner still goes through
  // Translate.
  if (!record_of.empty() || !owner.empty())
    return TranslateFmt("The progress record of {1} was damaged.",
                        {record_of.empty() ? Translate(owner) : record_of});
  if (translation || (in_users.size() == 3 && in_users[1] == "translations"))
    return Translate("Your translation of the program was damaged.");
  if (IsSettingsFile(file, in_users)) return Translate("Your settings were damaged.");
  if (in_users.size() == 3 && in_users[1] == "local" && name.ends_with("_my_clips.xml"))
    return Translate("Your media list was damaged.");
  if (in_users.size() == 3 && in_users[1] == "courses") {
    const std::string course = CourseOfDataFile(name);
    // A name that gives no course falls through to the general sentences below.
    if (!course.empty()) return TranslateFmt("Your data of {1} was damaged.", {course});
  }
  if (!in_users.empty() && name.ends_with(".sync"))
    return TranslateFmt("The synchronised document {1} was damaged.", {name});
  return TranslateFmt("The file {1} was damaged.", {name});
}

std::string JoinSentences(std::string first, std::string_view second) {
  const bool full_width_stop =
      first.ends_with("\u3002") || first.ends_with("\uFF01") || first.ends_with("\uFF1F");
  // An empty first sentence gets no blank, so the result does not begin with one.
  if (!first.empty() && !full_width_stop) first += ' ';
  return first.append(second);
}

}  // namespace orv
