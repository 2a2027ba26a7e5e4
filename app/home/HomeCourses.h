#pragma once

#include <string>
#include <vector>

#include "shell/Frame.h"

namespace orv {

class TAppDrawGrid;
class TOrvDrawGrid;
class TOrvUserCourse;

// The home page of the user's courses: the course list on the left, the
// selected course's description on the right. A keyboard click (Enter or a
// double click) opens the course in its tab. Until a language is chosen the
// page offers the languages alone, with the keyboard on them.
class TOrvHomeCourses : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  ~TOrvHomeCourses() override;

  // Binds the grid to the administrator's course list again.
  void ReloadCourseList();
  // Renders the page when the selected row changed since the last render,
  // or always when Forced.
  void RenderCourse(bool forced);

  void InitFrame() override;
  void DoneFrame() override;
  void BuildPage(std::vector<std::string>& lines) override;
  void RenderPage(HtmlView* viewer, int flags) override;
  void Activate() override;
  void FrameResized() override;
  bool ReloadData() override;

  // The keyboard on the course list, whose arrows and Enter then work at
  // once, on a course it can open; on the languages' first link while the
  // list stands aside.
  void TakeKeyboard();

  TOrvDrawGrid* Grid() const { return grid_; }
  TOrvUserCourse* SelectedCourse() const;
  // The row whose text the page shows; -1 before the first render.
  int RenderedRow() const { return rendered_row_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawRow(TAppDrawGrid* grid);
  // The widest course title as the list draws it.
  int WidestTitle() const;
  // The width the course text's heading needs for the longest title.
  int HeadingWidth() const;
  // The list as wide as its titles need, within half the page.
  void FitGridWidth();
  void RowClick(TAppDrawGrid* grid);
  // A greyed course chosen, which only the earlier edition has, gives way to
  // the nearest one of this edition.
  void SelectOpenableCourse();

  TOrvDrawGrid* grid_ = nullptr;
  int rendered_row_ = -1;
};

// The live courses page; nil while none exists.
extern TOrvHomeCourses* CoursesPage;

}  // namespace orv
