#pragma once

// A trainer's page shown in one of its training frame's HTML views. The view
// is borrowed: once it is gone the page shows nowhere.

#include <QPointer>
#include <string>

#include "eartraining/EnvelopeTrainer.h"
#include "platform/html/HtmlView.h"

namespace orv {

class THtmlTrainerPageView : public TTrainerPageView {
 public:
  explicit THtmlTrainerPageView(HtmlView* view) : view_(view) {}

  HtmlView* View() const { return view_; }

  int GetShownPage() const override { return page_; }
  void SetShownPage(int page) override { page_ = page; }
  void LoadHtml(const std::string& html, bool keepScroll) override;
  void SetVisible(bool visible) override;

 private:
  QPointer<HtmlView> view_;
  int page_ = 0;
};

}  // namespace orv
