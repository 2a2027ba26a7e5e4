/*
 * Takes a shipped branding file into the data folder, loads it and renders its links and logo. The
 * constructor runs InstallFile and then Load, so the fields are filled before CreateDistro
 * returns. Load takes values only from a document that passes IsDistroValid. The logo getters
 * build on each other: GetLogoHtml asks GetLogoSize, which asks GetLogo, which loads the file
 * again when no logo is held.
 */
#include "foundation/ui/Distro.h"

#include <QBuffer>
#include <QImage>
#include <QString>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "foundation/Clock.h"
#include "foundation/Codecs.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"

namespace orv {

TDistro* Distro = nullptr;

namespace {

constexpr std::string_view kTargetName = "app_distro.xml";
constexpr std::string_view kShippedName = "distro.xml";
// Stored dates up to this day number count as not set.
constexpr int64_t kNoDate = 10000;

// Shipped with " overwrite=" in a text longer than 200 characters.
bool HasOverwriteMark(const std::string& text) {
  return text.size() > 200 && text.find(" overwrite=") != std::string::npos;
}

bool IsLinkAddress(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    // The address must be longer than the scheme, so a bare "mailto:" stays plain text. Case is
    // ignored.
    if (address.size() > scheme.size() &&
        UpperCaseAscii(address).starts_with(UpperCaseAscii(scheme))) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<QImage> DecodeLogo(std::string_view base64) {
  TMemoryStream bytes;
  DecodeBase64ToStream(base64, bytes);
  if (bytes.Size() <= 10) return nullptr;
  auto image = std::make_unique<QImage>();
  const auto& raw = bytes.Bytes();
  if (!image->loadFromData(reinterpret_cast<const uchar*>(raw.data()), static_cast<int>(raw.size()),
                           "PNG")) {
    throw std::runtime_error("logo is not a PNG image");
  }
  return image;
}

}  // namespace

std::string DistroChecksum(const TXMLNode& root) {
  // Children with the texts "A" and "B" give "crcAcrcBcrc". Attributes are left out, so changing
  // one does not alter the checksum.
  std::string text = "crc";
  for (int i = 0; i < root.Count(); ++i) text += root.GetChild(i)->GetText() + "crc";
  return StrCrc32Decimal(text);
}

bool IsDistroValid(const TXMLNode& root) {
  const std::string v = root.GetAttr("v");
  return v.empty() || v == DistroChecksum(root);
}

TDistro::TDistro(QObject* owner, std::string data_folder)
    : QObject(owner), DataFolder(AddTrailingSlash(data_folder)) {
  ForceDirectoriesW(DataFolder);
  // Must run before Load, which reads only the installed file.
  InstallFile();
  Load(GetFileName());
}

TDistro::~TDistro() {
  Unload();
  // Clears the global only if it points here, so CreateDistro can make a new one later.
  if (Distro == this) Distro = nullptr;
}

std::string TDistro::GetFileName() const {
  return DataFolder + std::string(kTargetName);
}

void TDistro::InstallFile() {
  const std::string target = GetFileName();
  std::string source;
  // The first candidate found wins; a second one stays where it is for a later start.
  for (const std::string& candidate :
       {AddTrailingSlash(GetExeFolder()) + "data/" + std::string(kShippedName),
        DataFolder + std::string(kShippedName)}) {
    if (FileExistsW(candidate)) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) {
    if (!FileExistsW(target)) SaveFileText("<distro></distro>", target);
    return;
  }
  // Removing the target is what lets the copy below run, since that happens only when no target
  // exists.
  if (FileExistsW(target) && HasOverwriteMark(LoadFileText(source))) DeleteFileIfExists(target);
  if (!FileExistsW(target)) CopyFileNoReplace(source, target);
  // The source goes even when the existing target was kept.
  DeleteFileIfExists(source);  // a read-only program folder keeps it
}

void TDistro::Load(const std::string& file_name) {
  DistroDate = 0;
  // The text must begin with "<distro" at its very first character; a leading XML declaration or
  // blank makes the file count as foreign.
  if (!FileExistsW(file_name) || !LoadFileText(file_name).starts_with("<distro")) return;
  try {
    auto document = TXmlFile::CreateFromFile<TDistroData>(file_name, true);
    if (!IsDistroValid(*document)) return;
    Title = document->GetPathTextA("title");
    Links = document->GetPathTextA("links");
    DistroDate = document->GetAttrInt64("date");
    // Saving the new date keeps "v" valid, because the checksum covers only the children's texts.
    if (DistroDate <= kNoDate) {
      DistroDate = static_cast<int64_t>(std::floor(Now()));
      document->SetAttrInt64("date", DistroDate);
      document->Save("\t");
    }
    ShowInCaption = document->GetAttr("show_in_caption") == "1";
    // The cached PNG bytes belong to the previous logo.
    logo_stream_.reset();
    const std::string logo = document->FindPath("logo")->GetText();
    // Text of 10 characters or fewer means no logo. A decoding error lands in the handler below,
    // which empties title and logo.
    if (logo.size() > 10) logo_ = DecodeLogo(logo);
  } catch (const std::exception&) {
    Title.clear();
    logo_.reset();
  }
}

void TDistro::Unload() {
  logo_.reset();
  logo_stream_.reset();
  Title.clear();
  Links.clear();
}

const QImage* TDistro::GetLogo() {
  // A file without a logo is read again on each call, and a successful load also sets Title and
  // Links anew.
  if (!logo_ && FileExistsW(GetFileName())) Load(GetFileName());
  return logo_.get();
}

TMemoryStream* TDistro::GetLogoStream() {
  // The stream stays owned here; the pointer is good until the next Load that reaches the logo, or
  // Unload.
  if (logo_stream_) return logo_stream_.get();
  const QImage* logo = GetLogo();
  if (logo == nullptr) return nullptr;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!logo->save(&buffer, "PNG")) return nullptr;
  logo_stream_ = std::make_unique<TMemoryStream>(png.toStdString());
  return logo_stream_.get();
}

void TDistro::GetLogoSize(int max_height, bool enlarge, int& height, int& width) {
  height = 0;
  width = 0;
  const QImage* logo = GetLogo();
  if (logo == nullptr || logo->height() <= 0) return;
  height = logo->height();
  width = logo->width();
  // The width is computed first because it needs the old height: 200 by 100 with a maximum of 40
  // becomes 80 by 40. Integer division drops fractions.
  if (max_height < height) {
    width = max_height * width / height;
    height = max_height;
  }
  if (enlarge && height < max_height) {
    width = max_height * width / height;
    height = max_height;
  }
}

void TDistro::GetLogoHtml(int max_height, bool enlarge, std::string& html) {
  html.clear();
  int height = 0;
  int width = 0;
  GetLogoSize(max_height, enlarge, height, width);
  // A maximum height of 0 also ends here with empty HTML.
  if (height == 0) return;
  html = "<img src=distro_logo width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" />";
}

void TDistro::GetLinksHtml(std::string_view separator, std::string& html) {
  html.clear();
  std::istringstream lines(Links);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    line = TrimText(line);
    // Lines under 4 characters after trimming are skipped and get no separator.
    if (line.size() < 4) continue;
    const auto blank = line.find(' ');
    const std::string address = line.substr(0, blank);
    // Without a blank the address is its own caption. The cut to 10000 comes before escaping, so
    // it cannot split an entity.
    const std::string caption =
        blank == std::string::npos ? address : TrimText(line.substr(blank + 1)).substr(0, 10000);
    if (!first) html += separator;
    first = false;
    if (IsLinkAddress(address)) {
      html += "<a href=\"" + HtmlEscape(address) + "\">" + HtmlEscape(caption) + "</a>";
    } else {
      html += HtmlEscape(caption);
    }
  }
}

void CreateDistro(QObject* owner, const std::string& data_folder) {
  if (Distro == nullptr) Distro = new TDistro(owner, data_folder);
}

}  // namespace orv
