/*
 * Pairs a grid of the user's courses with an HTML view that describes the selected one. A click,
 * Enter or a reload leads to RenderCourse, which loads the view, and BuildPage then writes the
 * text for the course that SelectedCourse finds. A double click also opens the course's tab,
 * provided the course belongs to this edition. FitGridWidth places the list beside or above the
 * text and runs again on activation, on resizing and after each load of the list. The list and the
 * text size come from OrvAdmin, and most methods return early while it or the grid is absent.
 */
#include "app/home/HomeCourses.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/admin/OrvAdmin.h"
#include "drawing/Colors.h"
#include "drawing/DrawGrid.h"
#include "foundation/AppStrings.h"
#include "foundation/TextEscapes.h"
#include "foundation/ui/Screen.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/HtmlViewList.h"

namespace orv {

TOrvHomeCourses* CoursesPage = nullptr;

namespace {

constexpr int kGridWidth = 280;
constexpr int kMinGridWidth = 200;
constexpr int kTitleX = 12;

// The notice of a course that only the earlier edition has.
void WriteVersion2Notice(const std::string& code, std::vector<std::string>& lines) {
  lines.push_back("<p>&nbsp;");
  lines.push_back("<p>" + TranslateFmt("{1} is not yet available on ORV 3, only on ORV 2.",
                                       {HtmlEscape(code)}));
  lines.push_back("<p>&nbsp;");
  lines.push_back("<p><b>" + Translate("About ORV version 2 and version 3") + "</b>");
  for (const char* text : {
           "Version 2 is the earlier edition; version 3 is this program.",
           "ORV 2 and 3 contain different courses and training tools, and are meant to be used "
           "side by side.",
           "Install both versions, and use the best features of each.",
           "The same ORV account works on both programs.",
           "Both programs will continue to be distributed and supported.",
           "Old courses from ORV 2 will gradually be ported here, on ORV 3.",
           "New courses and tools will be added only here, on ORV 3.",
       }) {
    lines.push_back("<p><li>" + Translate(text));
  }
}

// A course of this edition in the list's size, one of the earlier edition
// smaller.
int TitleSize(const TOrvUserCourse& course, int size) {
  // Size 12 becomes 9, and size 10 becomes 7.5, which lround takes up to 8. DrawRow and
  // WidestTitle both use this, so the measured width matches the drawn text.
  return course.IsInVersion3() ? size : static_cast<int>(std::lround(size * 0.75));
}

}  // namespace

TOrvHomeCourses::~TOrvHomeCourses() {
  // DoneFrame has normally cleared the pointer by now; this covers a page destroyed without it,
  // and leaves a newer page's pointer alone.
  if (CoursesPage == this) CoursesPage = nullptr;
}

void TOrvHomeCourses::InitFrame() {
  grid_ = new TOrvDrawGrid(this);
  grid_->setObjectName(QStringLiteral("DG_Courses"));
  grid_->ListStyle = 2;
  // The width is only a start: FitGridWidth replaces it as soon as a course list is loaded.
  grid_->setGeometry(0, 0, kGridWidth, height());
  SetAlign(grid_, TAlign::alLeft);
  grid_->SetHotTrack(true);
  grid_->OnItemDraw = [this](TAppDrawGrid* grid) { DrawRow(grid); };
  grid_->OnItemClick = [this](TAppDrawGrid* grid) { RowClick(grid); };
  // The filter sees the grid's keys before the grid does, which lets eventFilter turn Enter into a
  // click.
  grid_->installEventFilter(this);
  grid_->SetFixedColor(true);
  grid_->ApplyTheme(0);
  grid_->ApplyFixedColor(true);
  grid_->show();
  // The view has to exist before ReloadCourseList, whose FitGridWidth asks HeadingWidth for the
  // view's font and margins and would get 0 without it.
  EnsureHtmlView();
  if (htmlView() != nullptr) htmlView()->show();
  ReloadCourseList();
  RegisterHtmlView(grid_, true);
  CoursesPage = this;
  TOrvFrame::InitFrame();
}

void TOrvHomeCourses::DoneFrame() {
  // The grid was registered in InitFrame as if it were an HTML view, so it leaves that list before
  // the frame is taken down.
  if (grid_ != nullptr && HtmlViewList() != nullptr) HtmlViewList()->Remove(grid_);
  if (CoursesPage == this) CoursesPage = nullptr;
  TOrvFrame::DoneFrame();
}

void TOrvHomeCourses::ReloadCourseList() {
  if (grid_ == nullptr || OrvAdmin == nullptr) return;
  // Loading and selecting rows can raise events of their own; RenderCourse ignores them while
  // IsUpdating holds. Callers that want the text refreshed call it afterwards, as ReloadData does.
  Updating updating(this);
  grid_->ApplyFixedColor(true);
  grid_->LoadItems(OrvAdmin->Courses(), -1);
  // A filled list with nothing selected starts on its first row, so that the page has a course to
  // show.
  if (grid_->GetItemIndex() < 0 && grid_->RowCount() > 0) grid_->SetItemIndex(0);
  // The font size is set before the width is fitted, because WidestTitle measures with it.
  grid_->ApplyFontSize(OrvAdmin->GetFontSize());
  FitGridWidth();
}

TOrvUserCourse* TOrvHomeCourses::SelectedCourse() const {
  if (grid_ == nullptr || OrvAdmin == nullptr || OrvAdmin->Courses() == nullptr) return nullptr;
  return OrvAdmin->Courses()->GetCourse(grid_->GetItemIndex());
}

void TOrvHomeCourses::DrawRow(TAppDrawGrid* grid) {
  grid->FillItemBackground(grid->GetItemColor());
  auto* course = dynamic_cast<TOrvUserCourse*>(grid->DrawNode);
  if (course == nullptr) return;
  const int size = TitleSize(*course, grid->FontSize());
  if (course->IsInVersion3()) {
    grid->DrawItemText(course->GetTitle(), kTitleX, grid->GetItemFontColor(), size);
  } else {
    // Greyed, but still readable on the row's background (also when selected).
    const TColor greyed = ReadableOn(grid->GetItemMixColor(0.5), grid->GetItemColor());
    grid->DrawItemText(course->GetTitle(), kTitleX, greyed, size);
  }
}

void TOrvHomeCourses::RowClick(TAppDrawGrid* grid) {
  if (grid->ClickIsDouble && OrvAdmin != nullptr) {
    // A course only the earlier edition has (greyed) has no tab here: its
    // page says where it is.
    TOrvUserCourse* course = OrvAdmin->Courses()->GetCourse(grid->ClickIndex);
    if (course != nullptr && course->IsInVersion3()) {
      // Holding Ctrl makes the last argument false, the same key that opens a drill in the
      // background on the drills page.
      OrvAdmin->OpenTabByName(course->Tag(),
                              !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
    }
  }
  // A single click gets here too. The render is forced, so clicking the row already shown loads
  // its text again.
  RenderCourse(true);
}

bool TOrvHomeCourses::eventFilter(QObject* watched, QEvent* event) {
  // Enter on the list is the keyboard's click on the course.
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && grid_->GetItemIndex() >= 0) {
      grid_->SelectItem(grid_->GetItemIndex(), true);
      // True ends the key here; the grid does not handle the same Enter a second time.
      return true;
    }
  }
  return TOrvFrame::eventFilter(watched, event);
}

void TOrvHomeCourses::RenderCourse(bool forced) {
  if (IsUpdating() || grid_ == nullptr) return;
  const int row = grid_->GetItemIndex();
  // Moving within the same row costs no reload. A caller that knows the content changed under an
  // unchanged row number must pass forced.
  if (row == rendered_row_ && !forced) return;
  rendered_row_ = row;
  LoadHV();
}

void TOrvHomeCourses::BuildPage(std::vector<std::string>& lines) {
  // Until a language is chosen the page offers the languages and nothing else.
  lines.push_back("<calc first>");
  TOrvUserCourse* course = SelectedCourse();
  if (course == nullptr) return;
  lines.push_back("<h1>" + HtmlEscape(course->GetTitle()) + "</h1>");
  if (course->IsInVersion3()) {
    // OrvAdmin needs no check here: SelectedCourse returns a course only when it exists.
    OrvAdmin->WriteCourseInfoHtml(course->Tag(), lines);
  } else {
    WriteVersion2Notice(course->Tag(), lines);
  }
}

void TOrvHomeCourses::RenderPage(HtmlView* viewer, int flags) {
  // The list stands aside until a language is chosen: the whole page is the
  // languages' then.
  if (grid_ != nullptr && OrvAdmin != nullptr) grid_->setHidden(!OrvAdmin->IsLanguageChosen());
  TOrvFrame::RenderPage(viewer, flags);
}

void TOrvHomeCourses::Activate() {
  TOrvFrame::Activate();
  FitGridWidth();
  RenderCourse(true);
  if (OrvAdmin != nullptr && !OrvAdmin->IsLanguageChosen() && htmlView() != nullptr)
    htmlView()->FocusFirstLink();  // the current language, first in the list
}

void TOrvHomeCourses::TakeKeyboard() {
  if (grid_ != nullptr && grid_->isVisible()) {
    // The selection moves to a course that can be opened before the grid gets focus, so the first
    // Enter has something to act on.
    SelectOpenableCourse();
    grid_->setFocus(Qt::ShortcutFocusReason);
  } else if (htmlView() != nullptr) {
    htmlView()->FocusFirstLink();
  }
}

void TOrvHomeCourses::SelectOpenableCourse() {
  if (OrvAdmin == nullptr || OrvAdmin->Courses() == nullptr) return;
  const TOrvUserCourses& courses = *OrvAdmin->Courses();
  const auto openable = [&courses](int row) {
    const TOrvUserCourse* course = courses.GetCourse(row);
    return course != nullptr && course->IsInVersion3();
  };
  // From row 3 the search tries 4, 2, 5, 1, 6, 0 and stops at the first course of this edition.
  // Negative rows are skipped here, while rows past the end depend on GetCourse returning null. If
  // no course qualifies, the selection stays where it is.
  const int row = grid_->GetItemIndex();
  if (openable(row)) return;
  // The nearest course of this edition, below before above.
  for (int step = 1; step < courses.Count(); ++step)
    for (const int near : {row + step, row - step})
      if (near >= 0 && openable(near)) {
        grid_->SetItemIndex(near);
        return;
      }
}

void TOrvHomeCourses::FrameResized() {
  TOrvFrame::FrameResized();
  FitGridWidth();
}

int TOrvHomeCourses::WidestTitle() const {
  if (grid_ == nullptr || OrvAdmin == nullptr || OrvAdmin->Courses() == nullptr) return 0;
  QFont font = grid_->font();
  int widest = 0;
  for (int i = 0; i < OrvAdmin->Courses()->Count(); ++i) {
    const TOrvUserCourse* course = OrvAdmin->Courses()->GetCourse(i);
    if (course == nullptr) continue;
    // The font is set anew for each course, since the two editions are drawn at different sizes.
    font.setPointSize(TitleSize(*course, grid_->FontSize()));
    widest = std::max(
        widest, QFontMetrics(font).horizontalAdvance(QString::fromStdString(course->GetTitle())));
  }
  return widest;
}

int TOrvHomeCourses::HeadingWidth() const {
  HtmlView* view = htmlView();
  if (view == nullptr || OrvAdmin == nullptr || OrvAdmin->Courses() == nullptr) return 0;
  // The page's heading: the course's title in bold at twice the text size.
  QFont font = view->font();
  font.setPointSize(2 * view->DefFontSize());
  font.setBold(true);
  const QFontMetrics metrics(font);
  int widest = 0;
  for (int i = 0; i < OrvAdmin->Courses()->Count(); ++i)
    if (const TOrvUserCourse* course = OrvAdmin->Courses()->GetCourse(i))
      widest =
          std::max(widest, metrics.horizontalAdvance(QString::fromStdString(course->GetTitle())));
  // Margins on both sides and a vertical scroll bar are added, so the longest heading still fits
  // when the text scrolls.
  return widest + 2 * view->MarginWidth() + view->verticalScrollBar()->sizeHint().width();
}

void TOrvHomeCourses::FitGridWidth() {
  if (grid_ == nullptr) return;
  // Every course's title whole; where that leaves the course's text less
  // than half the page, or less than its heading needs, the list stands
  // above the text instead.
  const int titles = WidestTitle() + 2 * kTitleX + grid_->verticalScrollBar()->sizeHint().width();
  const int width = std::max({kMinGridWidth, PercentOfScreenHeight(25), titles});
  // On a page 900 wide a list of 290 leaves 610 for the text: a heading of 600 keeps the list at
  // the left, one of 650 sends it to the top. The list also goes to the top when it is wider than
  // 450. A page with no width yet is not judged and keeps the list at the left.
  if (this->width() > 0 && (width > this->width() / 2 || HeadingWidth() > this->width() - width)) {
    const int rows = grid_->RowCount() * grid_->ItemHeight() + 2;
    // The list takes its rows' height, but at most two fifths of the page or two rows, whichever
    // is more. On a page 600 high with rows of 30, three rows take 92, while ten would need 302
    // and get 240, so they scroll.
    const int height = std::min(rows, std::max(2 * grid_->ItemHeight(), this->height() * 2 / 5));
    // Alignment and size are touched only when they differ, which spares a new layout on each
    // resize that changes nothing.
    if (GetAlign(grid_) != TAlign::alTop) SetAlign(grid_, TAlign::alTop);
    if (grid_->height() != height) grid_->resize(grid_->width(), height);
    return;
  }
  if (GetAlign(grid_) != TAlign::alLeft) SetAlign(grid_, TAlign::alLeft);
  if (grid_->width() != width) grid_->resize(width, grid_->height());
}

bool TOrvHomeCourses::ReloadData() {
  ReloadCourseList();
  // Forced, because the same row number may now stand for another course or for changed text.
  RenderCourse(true);
  return true;
}

}  // namespace orv
