/*
 * Forwards a trainer page's HTML and visibility to the borrowed view, choosing the loader that
 * keeps the scroll position on request.
 */
#include "eartraining/pages/HtmlTrainerPageView.h"

#include "foundation/ui/ViewerLoading.h"

namespace orv {

void THtmlTrainerPageView::LoadHtml(const std::string& html, bool keepScroll) {
  if (keepScroll) {
    ViewerLoadHtmlKeepScroll(view_, html, true);
  } else {
    ViewerLoadHtml(view_, html);
  }
}

void THtmlTrainerPageView::SetVisible(bool visible) {
  if (view_) view_->setVisible(visible);
}

}  // namespace orv
