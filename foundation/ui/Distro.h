#pragma once

// Distributor branding: a title, a list of links and a logo that a
// distributor ships as "distro.xml". At the first start the file is taken
// into the data folder as "app_distro.xml" and the shipped copy removed; the
// global Distro holds what was loaded and renders links and logo as HTML.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Streams.h"
#include "foundation/xml/XmlFile.h"

class QImage;

namespace orv {

// The branding document ("app_distro.xml", root "distro").
class TDistroData : public TXmlFile {
 public:
  using TXmlFile::TXmlFile;
};

class TDistro : public QObject {
 public:
  // Stores DataFolder (with a trailing "/"), creates it when missing, takes a
  // shipped file in (InstallFile) and loads GetFileName.
  TDistro(QObject* owner, std::string data_folder);
  ~TDistro() override;

  std::string DataFolder;
  std::string Title;
  std::string Links;
  bool ShowInCaption = false;
  // Whole-day number of the date-time scale (days since 30 December 1899).
  int64_t DistroDate = 0;

  // DataFolder + "app_distro.xml".
  std::string GetFileName() const;
  // Takes a shipped "distro.xml" from the program's own folders (program
  // folder + "data/", then DataFolder) into GetFileName: it replaces an
  // existing file only when it carries the overwrite mark, and is deleted
  // afterwards when it can be. Without any file an empty document is written.
  void InstallFile();
  // Reads the branding; a missing, foreign or invalid ("v") document loads
  // nothing. A first load stores today's day number as "date".
  void Load(const std::string& file_name);
  // Drops title, links, logo and the logo's PNG bytes.
  void Unload();
  // The logo, loading the file again when it was unloaded; nil when none.
  const QImage* GetLogo();
  // The logo as PNG bytes (the page image "distro_logo"); nil without a logo.
  TMemoryStream* GetLogoStream();
  // The logo's size with the height capped at MaxHeight (raised to it with
  // Enlarge), the width in proportion; 0 and 0 without a logo.
  void GetLogoSize(int max_height, bool enlarge, int& height, int& width);
  // "<img src=distro_logo width="W" height="H" />", empty without a logo.
  void GetLogoHtml(int max_height, bool enlarge, std::string& html);
  // The links as anchors joined by Separator. Addresses and captions are
  // HTML-escaped; only "http://", "https://" and "mailto:" addresses become
  // anchors, any other line shows its caption as plain text.
  void GetLinksHtml(std::string_view separator, std::string& html);

 private:
  std::unique_ptr<QImage> logo_;
  std::unique_ptr<TMemoryStream> logo_stream_;
};

// The global branding, nil until CreateDistro; its owner frees it.
extern TDistro* Distro;
// Creates Distro once, owned by Owner.
void CreateDistro(QObject* owner, const std::string& data_folder);

// The checksum that "v" must carry: CRC-32 (decimal) of "crc" followed by each
// child's text and "crc".
std::string DistroChecksum(const TXMLNode& root);
// A document without "v", or whose "v" equals its checksum.
bool IsDistroValid(const TXMLNode& root);

}  // namespace orv
