#pragma once

#include <functional>
#include <string>

#include "platform/html/HtmlView.h"
#include "shell/Theme.h"

namespace orv {

// The program's page view: shows every page in the current colour scheme,
// keeps the reader's place across reloads that carry the same "<KeepY"
// marker, rescales its text without losing the place and takes its images
// from LoadHtmlImage.
class TOrvHV : public HtmlView, public IThemeChanged {
 public:
  explicit TOrvHV(QWidget* owner = nullptr);
  ~TOrvHV() override;

  // Loads a page: a text that does not begin with "<html" is wrapped in the
  // page head; the scroll position is kept when the "<KeepY" marker is the
  // one of the previous page.
  void LoadMe(const std::string& text);
  // The old way of loading; in developer mode it says so first.
  void Load(const std::string& text);
  // Brings the view to the current scheme, reloading it when it has a parent.
  void ApplyTheme();
  // The current document again under the current page head, at the same place.
  void ReloadWithTheme();
  // A new default font size at the same relative scroll position.
  virtual void ChangeFontSize(int size);
  // The bytes of a named image of the page; empty when none is found.
  virtual QByteArray RequestImage(const std::string& src);
  // The first 50 characters from "<KeepY" (cut after the first ">"), or "".
  static std::string ExtractKeepY(const std::string& text);
  void ThemeChanged(int scheme) override;

  TColor Color() const { return color_; }
  const std::string& KeepY() const { return keep_y_; }

 private:
  void SetColor(TColor color);
  void SetThemeColors();

  std::string keep_y_;
  TColor color_ = clNone;
};

// Makes a page view with the settings every page relies on.
TOrvHV* CreateHtmlView(QWidget* owner, QWidget* parent,
                       std::function<void(const std::string&, bool&)> on_hot_spot_click,
                       std::function<void(const std::string&)> on_hot_spot_covered);

}  // namespace orv
