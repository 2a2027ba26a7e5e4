/*
 * Builds the index and data file pair that TResources opens. CollectResourceFiles turns a folder
 * into a sorted list of names and source files; WriteResourceDatabase then joins the sources into
 * one blob, notes each offset and size in an XML index, and writes both files. Failures come back
 * as false with a message in the error string.
 */
#include "foundation/ResourcePacker.h"

#include <zlib.h>

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// Matches the item itself or anything below it. The added "/" keeps "data" from also excluding
// "database.txt".
bool IsExcluded(const std::string& relative, const std::vector<std::string>& excluded) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const std::string& item) {
    const std::string prefix = StripTrailingSlash(item);
    return relative == prefix || relative.rfind(prefix + "/", 0) == 0;
  });
}

bool WriteWhole(const std::string& file_name, const std::string& bytes, std::string& error) {
  if (!ForceDirectoriesW(ExtractFilePathW(file_name))) {
    error = "cannot create the folder of " + file_name;
    return false;
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed write
  // leaves an earlier file whole.
  QSaveFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    error = "cannot write " + file_name;
    return false;
  }
  return true;
}

// The XML is taken by value because the caller passes one string as both input and output; a
// reference would be wiped by the assign below.
bool CompressIndex(const std::string xml, std::string& packed) {
  uLongf size = compressBound(static_cast<uLong>(xml.size()));
  // Room for the worst case; compress2 then sets size to the length really used, and the resize
  // cuts the rest.
  packed.assign(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(xml.data()), static_cast<uLong>(xml.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(size);
  // Scrambling comes after compression, and InflateIndex undoes the two in reverse. An index
  // shorter than the head size is scrambled whole.
  ScrambleResourceBytes(packed.data(), std::min(packed.size(), kResourceIndexHeadSize), 0);
  return true;
}

}  // namespace

bool CollectResourceFiles(const std::string& folder, const std::vector<std::string>& excluded,
                          std::vector<TResourceEntry>& entries, std::string& error) {
  // The map does two jobs: it finds name clashes and yields the entries in name order.
  std::map<std::string, std::string> found;  // normalised name -> relative path
  std::error_code ec;
  const fs::path root(folder);
  // A read error ends the loop through ec and is told apart from a normal end by the check after
  // it.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (IsExcluded(relative, excluded)) continue;
    const std::string name = NormalizeResourceName(relative);
    if (const auto [at, added] = found.emplace(name, relative); !added) {
      error = "resources \"" + at->second + "\" and \"" + relative + "\" have the same name \"" +
              name + "\" (names differ only by letter case)";
      return false;
    }
  }
  if (ec) {
    error = "cannot read " + folder + ": " + ec.message();
    return false;
  }
  // The caller's list is replaced only once the whole walk has succeeded.
  entries.clear();
  for (const auto& [name, relative] : found) {
    entries.push_back({name, (root / relative).string()});
  }
  return true;
}

bool WriteResourceDatabase(const std::vector<TResourceEntry>& entries,
                           const std::string& index_file, const TResourcePackOptions& options,
                           std::string& error) {
  TXMLNode index("dbx");
  TXMLNode* data = index.AddChild("data");
  data->SetAttrInt64("o", options.scramble_entries ? kResourceEntriesScrambled : 0);
  std::string blob;
  for (const TResourceEntry& entry : entries) {
    QFile source(QString::fromStdString(entry.file));
    if (!source.open(QIODevice::ReadOnly)) {
      error = "cannot read " + entry.file;
      return false;
    }
    QByteArray bytes = source.readAll();
    // Taken before the append, so it is the entry's place in the data file: sources of 10 and 5
    // bytes get offsets 0 and 10. It also keys the scrambling, so ReadEntry must use the same
    // number.
    const auto offset = static_cast<int64_t>(blob.size());
    if (options.scramble_entries) {
      ScrambleResourceBytes(bytes.data(), static_cast<std::size_t>(bytes.size()),
                            static_cast<uint64_t>(offset));
    }
    blob.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    TXMLNode* item = data->AddChildWithText("e", entry.name);
    item->SetAttrInt64("o", offset);
    item->SetAttrInt64("z", bytes.size());
  }
  std::string text = index.FormatXml("\t");
  if (options.compress_index && !CompressIndex(text, text)) {
    error = "cannot compress the index";
    return false;
  }
  std::string data_file = index_file;
  // Turns "common.dbx" into "common.dbz"; the index name must not be empty.
  data_file.back() = 'z';
  // Data goes first, so the index is not touched when the data file cannot be written.
  return WriteWhole(data_file, blob, error) && WriteWhole(index_file, text, error);
}

}  // namespace orv
