// Sub-files: while a document is loaded or saved by name, an element with a
// "_sub" attribute keeps its content in "<name>.xmlsub" in the "_sub" folder
// beside the document. The state of these operations belongs to the thread
// running them, so loads on a worker thread and saves on the GUI thread never
// meet. Sub-files are followed one level deep and only while exactly one
// load or save by name runs on the thread.

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/SubFiles.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr std::string_view kSubFolder = "_sub";
constexpr std::string_view kSubExtension = ".xmlsub";

struct SubFileState {
  // The "_sub" folder (with a trailing "/") of every load or save by name.
  std::vector<std::string> folders;
  int load_depth = 0;
  int save_depth = 0;
  // A sub-file of the running save could not be written.
  bool failed = false;
};

SubFileState& State() {
  thread_local SubFileState state;
  return state;
}

// A name that stays inside the "_sub" folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// The sub-file for Name, or empty when sub-files are not followed now.
std::string SubFilePath(const std::string& name) {
  const SubFileState& state = State();
  if (state.folders.size() != 1) return {};
  if (!IsPlainFileName(name)) {
    LogWarning("Sub-file name refused, the element stays in the main file: " + name);
    return {};
  }
  return state.folders.front() + name + std::string(kSubExtension);
}

int64_t FileSizeOrMinus(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

std::function<bool(const std::string&)>& RetryQuestion() {
  static std::function<bool(const std::string&)> question;
  return question;
}

// Only the GUI thread asks; elsewhere a failed sub-file is not tried again.
bool AskToRetry(const std::string& text) {
  return IsGuiThread() && RetryQuestion() && RetryQuestion()(text);
}

}  // namespace

bool SaveSubFile(TXMLNode& node, const std::string& name) {
  SubFileState& state = State();
  if (state.save_depth > 0) return false;
  const std::string path = SubFilePath(name);
  if (path.empty()) return false;
  ++state.save_depth;
  bool written = false;
  for (;;) {
    const bool saved = node.SaveToFileDefault(path);
    const int64_t size = FileSizeOrMinus(path);
    written = saved && size >= 4;
    if (written) break;
    // A stale sub-file must not replace the element written whole.
    DeleteFileIfExists(path);
    const std::string text =
        std::string(size < 0 ? "Error (1) writing file " : "Error (2) writing file ") + path +
        "\nTry again?";
    LogError(text);
    if (!AskToRetry(text)) break;
  }
  --state.save_depth;
  if (!written) state.failed = true;
  return written;
}

bool LoadSubFile(TXMLNode& node, const std::string& name) {
  SubFileState& state = State();
  if (state.load_depth > 0) return false;
  const std::string path = SubFilePath(name);
  if (path.empty() || !FileExistsW(path)) return false;
  ++state.load_depth;
  node.LoadFromFileW(path);
  --state.load_depth;
  node.SetAttr("_sub", name);
  return true;
}

namespace {

// Registers the "_sub" folder of a file for the lifetime of the object.
class SubFolderEntry {
 public:
  explicit SubFolderEntry(const std::string& file_name)
      : folder_(ExtractFilePathW(file_name) + std::string(kSubFolder) + "/") {
    ForceDirectoriesW(folder_);
    State().folders.push_back(folder_);
  }
  ~SubFolderEntry() {
    auto& folders = State().folders;
    for (auto it = folders.begin(); it != folders.end(); ++it) {
      if (*it == folder_) {
        folders.erase(it);
        break;
      }
    }
  }
  SubFolderEntry(const SubFolderEntry&) = delete;
  SubFolderEntry& operator=(const SubFolderEntry&) = delete;

 private:
  std::string folder_;
};

}  // namespace

void SetSubFileRetryQuestion(std::function<bool(const std::string& text)> question) {
  RetryQuestion() = std::move(question);
}

bool TXMLNode::LoadFile(const std::string& file_name) {
  State().load_depth = 0;
  SubFolderEntry entry(file_name);
  return LoadFromFileW(file_name);
}

bool TXMLNode::SaveFile(const std::string& file_name) {
  SubFileState& state = State();
  state.save_depth = 0;
  const bool failed_before = std::exchange(state.failed, false);
  bool saved = false;
  {
    SubFolderEntry entry(file_name);
    saved = SaveToFile(file_name, 0, true, false);
  }
  if (state.failed) {
    LogError("A sub-file of " + file_name + " was not written; its element is in the main file");
    saved = false;
  }
  state.failed = failed_before;
  return saved;
}

}  // namespace orv
