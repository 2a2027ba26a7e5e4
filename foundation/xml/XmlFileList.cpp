/*
 * Builds a folder listing as a node tree: ListFolder gives the entries as XML lines, which are
 * joined and parsed into the new list by SetSource. Sorting and hashing then work on the parsed
 * entries and read their "path" child, so both come after the parse.
 */
#include "foundation/xml/XmlFileList.h"

#include <QCoreApplication>
#include <QThread>

#include "foundation/Files.h"
#include "foundation/FolderListing.h"
#include "foundation/Sha1.h"

namespace orv {

namespace {

bool OnGuiThread() {
  // Without an application object the answer is false, so a program that has none hashes without
  // touching the event loop.
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

std::unique_ptr<TXmlFileList> TXmlFileList::Create(std::string_view folder,
                                                   std::string_view folder_mask,
                                                   std::string_view file_mask, int depth,
                                                   int options) {
  auto list = std::make_unique<TXmlFileList>("files");
  const std::string root = AddTrailingSlash(folder);
  std::string text;
  // The parse below needs the XML form, so it is forced on whatever the caller passed.
  for (const std::string& line :
       ListFolder(root, folder_mask, file_mask, depth, (options | kListXml) & ~kListSorted)) {
    text += line;
  }
  list->SetSource(text);
  if (options & kFileListSortByPath) list->SortByPath();
  if ((options & kFileListSha1) && !(options & kListFolders)) {
    const bool gui = OnGuiThread();
    for (TXMLNode* entry : *list) {
      entry->SetAttr("sha1", Sha1FileHex(entry->GetPathText("path")));
      if (gui) QCoreApplication::processEvents();
    }
  }
  return list;
}

std::string TXmlFileList::GetFilePath(int index) const {
  const TXMLNode* entry = GetChild(index);
  return entry ? entry->GetPathText("path") : std::string();
}

void TXmlFileList::SortByPath() {
  for (TXMLNode* entry : *this) entry->SetSortKey(entry->GetPathText("path"));
  SortByKey(false, false);
}

}  // namespace orv
