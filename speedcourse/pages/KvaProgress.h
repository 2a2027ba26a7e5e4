#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;

namespace orv {

class TXMLNode;

// The drawn speed profile: one speed bar per class on the left (the current
// profile, or the one of the day under the mouse) and the progress chart of
// every measurement on the right, with a title, the class names and short
// instructions. A demo node (attribute "demo" = "1") is drawn smaller,
// without names, instructions or the class hover.
//
// The keyboard: a profile chart (no demo) is one stop of Tab for each class
// bar and one for the progress history while it has days to show. The stop
// that has the keyboard is marked and scrolled into sight. Space and Enter on
// a class press it as a click does; on the history, Left, Right, Home and
// End show the profile of the day before or after, the first or the last,
// and Space and Enter change the lines shown as a right click does.
class TKvaProgress : public QWidget {
  Q_OBJECT

 public:
  explicit TKvaProgress(QWidget* owner);
  ~TKvaProgress() override;

  // The chart node shown (not owned); it is looked up by its reference on
  // every use, so a node freed meanwhile counts as none.
  void SetChartNode(TXMLNode* node);
  TXMLNode* ChartNode() const;
  // Called with the control when the left mouse button goes down.
  std::function<void(TKvaProgress*)> OnChartClick;
  // Called with the control and the class (1..5) that Space or Enter pressed.
  std::function<void(TKvaProgress*, int)> OnClassKey;
  // The keyboard's stops: the classes 1..5, then the history.
  static constexpr int HistoryStop = 6;
  std::vector<int> KeyStops() const;
  // The stop the keyboard marks while the control has it; 0 for none.
  int KeyMark() const;
  // The area of a stop: its class bar with the name, or the history.
  QRect StopArea(int stop) const;
  // The "~hover" child of the chart node after the last mouse move, or nil.
  TXMLNode* HoverNode() const;
  // Class (1..5) whose bar or name is under the mouse, 0 for none.
  int HoverClass = 0;
  static constexpr int Steps = 34;
  int StepHeight = 9;
  int ChartTop = 0;
  int ChartBottom = 0;
  QRect TitleRect;
  // Where the last paint put the title's text, its descenders included.
  QRect DrawnTitle;
  QRect BarsRect;
  QRect ChartRect;
  std::array<QRect, 6> ClassRects;  // 1..5
  QImage ChartBitmap;
  std::array<QImage, 6> ClassBitmaps;     // 1..5
  std::array<std::string, 6> ClassTexts;  // 1..5: "clean,max"

  // The class bars (116, F5), the chart (117, F6) or both (118, F7) with the
  // date and time at the top; a null image for any other key.
  QImage CreateSnapshotBitmap(int key);
  // Forgets the pictures so that the next paint draws them anew.
  void FreeCachedImages();
  bool IsDemo() const;
  // The profile chart needs its title, bars and instruction lines in full;
  // a smaller place scrolls it. A demo chart scales to any height.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  // Where the last paint put each instruction, in the chart's coordinates.
  std::vector<QRect> DrawnInstructions;
  // The instructions below the chart, one a line, in the learner's language.
  static std::vector<QString> InstructionLines();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Layout();
  void PaintClassBars(QPainter& painter, TXMLNode* chart);
  void PaintClassNames(QPainter& painter);
  void PaintInstructions(QPainter& painter);
  // The title's font: two points above the page's text, bold.
  QFont TitleFont() const;
  // The title strip: the title's line whole above the class bars.
  int TitleHeight() const;
  // The font of the class names and the instructions.
  QFont NoteFont() const;
  // The instructions' height in a chart Width wide.
  int InstructionsHeight(int width) const;
  void PaintChart(QPainter& painter, TXMLNode* chart);
  bool ChartChanged(TXMLNode* chart) const;
  void RedrawChart(TXMLNode* chart);
  void MoveTo(int x, int y);
  void MarkForKeyboard(int stop);
  bool IsPressKey(const QKeyEvent& event) const;
  // Shows the profile of the history's day Index (clamped to its days).
  void ShowDay(int index);
  // Shows the lines of the history's next choice.
  void NextLines();

  int key_mark_ = 0;

  std::string chart_ref_;
  std::string hover_ref_;
};

}  // namespace orv
