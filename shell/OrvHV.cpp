/*
 * Feeds page text to the HtmlView base class and carries the scheme colours and the scroll
 * position from one load to the next. LoadMe takes new text, while ReloadWithTheme and
 * ChangeFontSize load DocumentSource() again; all three read the scroll position before
 * LoadFromString and set it after. LoadMe and ReloadWithTheme then run pending events, so other
 * handlers may act on the view before they return. Images are requested back through
 * OnImageRequest, which ends in LoadHtmlImage.
 */
#include "shell/OrvHV.h"

#include <QCoreApplication>
#include <QPalette>
#include <cmath>
#include <exception>

#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "platform/Dialogs.h"
#include "platform/WidgetAlign.h"
#include "shell/HtmlViewList.h"
#include "shell/PageHead.h"
#include "shell/PageImages.h"

namespace orv {

namespace {

std::string WrapInHead(const std::string& body) {
  return HtmlPageHead("") + body + "</body></html>";
}

// The marker tag has no content, but an HTML parser lets an unclosed unknown
// tag hold the rest of the page (which the view would then hide).
std::string CloseKeepY(const std::string& text) {
  // Turns "<KeepY 7>Text" into "<KeepY 7></KeepY>Text". A text without the marker, with a closing
  // tag after it, or with no ">" to insert behind comes back unchanged.
  const size_t at = text.find("<KeepY");
  if (at == std::string::npos || text.find("</KeepY", at) != std::string::npos) return text;
  const size_t close = text.find('>', at);
  if (close == std::string::npos) return text;
  std::string closed = text;
  closed.insert(close + 1, "</KeepY>");
  return closed;
}

void Log(const std::string& text, const std::exception* e) {
  LogError(e != nullptr ? text + e->what() : text);
}

}  // namespace

TOrvHV::TOrvHV(QWidget* owner) : HtmlView(owner) {
  OnImageRequest = [this](const std::string& src) { return RequestImage(src); };
  // Nothing is loaded yet: the colours are all there is to theme.
  SetThemeColors();
  // Undone by the destructor with false, so the registration lasts as long as the view.
  RegisterHtmlView(this, true);
}

TOrvHV::~TOrvHV() {
  RegisterHtmlView(this, false);
}

void TOrvHV::SetColor(TColor color) {
  color_ = color;
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  palette.setColor(QPalette::Base, ToQColor(color));
  viewport()->setPalette(palette);
}

void TOrvHV::SetThemeColors() {
  SetColor(SchemeBackground);
  SetDefBackground(ToQColor(SchemeBackground));
  SetDefFontColor(ToQColor(SchemeText));
}

void TOrvHV::LoadMe(const std::string& text) {
  SetDefBackground(ToQColor(SchemeBackground));
  SetDefFontColor(ToQColor(SchemeText));
  const int y = VScrollPos();
  const std::string marker = ExtractKeepY(text);
  // A text shorter than five characters, even an empty one, compares unequal and is wrapped too.
  const bool wrap = text.compare(0, 5, "<html") != 0;
  LoadFromString(wrap ? WrapInHead(CloseKeepY(text)) : CloseKeepY(text));
  // An empty marker never matches, so two pages without one do not pass on their position. Markers
  // are compared as ExtractKeepY cuts them: those alike in their first 50 characters count as the
  // same.
  if (!keep_y_.empty() && keep_y_ == marker) SetVScrollPos(y);
  // Stored before the pending events run, because a handler among them may call LoadMe and needs
  // this page's marker to compare with.
  keep_y_ = marker;
  QCoreApplication::processEvents();
}

void TOrvHV::Load(const std::string& text) {
  if (IsDeveloperMode()) ShowMessage("Calls to THtmlViewer.Load should be changed to LoadMe");
  LoadMe(text);
}

std::string TOrvHV::ExtractKeepY(const std::string& text) {
  const size_t at = text.find("<KeepY");
  if (at == std::string::npos) return "";
  std::string marker = text.substr(at, 50);
  const size_t close = marker.find('>');
  if (close != std::string::npos) marker.resize(close + 1);
  return marker;
}

void TOrvHV::ApplyTheme() {
  try {
    // Both colours are tested because LoadMe refreshes the default font colour but not color_:
    // after a scheme change and a LoadMe the font alone would look up to date while the viewport
    // palette is still the old one.
    if (color_ == SchemeBackground && FromQColor(DefFontColor()) == SchemeText) return;
    SetThemeColors();
    if (parentWidget() != nullptr) ReloadWithTheme();
  } catch (const std::exception& e) {
    Log("Apply theme ", &e);
  } catch (...) {
    Log("Apply theme ", nullptr);
  }
}

void TOrvHV::ReloadWithTheme() {
  if (parentWidget() == nullptr) return;
  try {
    const int y = VScrollPos();
    std::string doc = DocumentSource();
    const size_t body = doc.find("<body");
    if (body == std::string::npos) {
      doc = WrapInHead(doc);
    } else {
      // Everything up to the end of the old body tag gives way to the new head, which brings its
      // own "<body>". The rest still holds its closing tags, so none are added here, unlike in
      // WrapInHead.
      const size_t close = doc.find('>', body);
      doc = HtmlPageHead("") + (close == std::string::npos ? "" : doc.substr(close + 1));
    }
    LoadFromString(doc);
    SetVScrollPos(y);
    QCoreApplication::processEvents();
  } catch (const std::exception& e) {
    LogError("Reloading OrvHV " + objectName().toStdString() + " " +
             (parentWidget() ? parentWidget()->objectName().toStdString() : std::string()) + " " +
             metaObject()->className() + ": " + e.what());
  }
}

void TOrvHV::ChangeFontSize(int size) {
  if (size == 0 || size == DefFontSize()) return;
  // Set before the empty-document return, so the size also holds for a page loaded later.
  SetDefFontSize(size);
  const std::string doc = DocumentSource();
  if (doc.empty()) return;
  const int max = VScrollMax();
  // With 300 of 1200 the ratio is 0.25; if the new size gives a maximum of 1600, the view goes to
  // 400. A range of 10 or less counts as the top, which also avoids dividing by zero.
  const double ratio = max <= 10 ? 0.0 : double(VScrollPos()) / max;
  LoadFromString(doc);
  SetVScrollPos(int(std::lround(VScrollMax() * ratio)));
}

QByteArray TOrvHV::RequestImage(const std::string& src) {
  QByteArray bytes;
  // The result is not needed: on failure bytes are empty or, in developer mode, hold the "MISSING"
  // picture, which is then shown.
  LoadHtmlImage(src, bytes);
  return bytes;
}

void TOrvHV::ThemeChanged(int) {}

// With neither owner nor parent the view has no Qt parent, and the caller must delete it. Both
// callbacks may be null.
TOrvHV* CreateHtmlView(QWidget* owner, QWidget* parent,
                       std::function<void(const std::string&, bool&)> on_hot_spot_click,
                       std::function<void(const std::string&)> on_hot_spot_covered) {
  // A Qt parent owns its children: the parent, when given, is the owner too.
  auto* view = new TOrvHV(parent != nullptr ? parent : owner);
  SetAlign(view, TAlign::alClient);
  view->SetDefFontName("Arial");
  view->SetDefFontSize(12);
  view->SetMarginHeight(2);
  view->SetMarginWidth(2);
  view->unsetCursor();
  view->OnHotSpotClick = std::move(on_hot_spot_click);
  view->OnHotSpotCovered = std::move(on_hot_spot_covered);
  return view;
}

}  // namespace orv
