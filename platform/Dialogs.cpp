#include "platform/Dialogs.h"
#include "platform/KeyboardMark.h"
#include "platform/Notices.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMargins>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace orv {
namespace {

QString ToQ(const std::string& text) {
  return QString::fromStdString(text);
}

std::string& DefaultTitle() {
  static std::string title;
  return title;
}

QString TitleOr(const std::string& title) {
  return title.empty() ? ToQ(DefaultDialogTitle()) : ToQ(title);
}

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Confirmation:
      return QMessageBox::Question;
    case MessageKind::Information:
      break;
  }
  return QMessageBox::Information;
}

AskAnswer ClosingAnswer(AskButtons buttons) {
  switch (buttons) {
    case AskButtons::OkCancel:
    case AskButtons::YesNoCancel:
      return AskAnswer::Cancel;
    case AskButtons::YesNo:
      return AskAnswer::No;
    case AskButtons::Ok:
      break;
  }
  return AskAnswer::Ok;
}

std::unique_ptr<DialogWords>& InstalledWords() {
  static std::unique_ptr<DialogWords> words;
  return words;
}

// Gives the box's buttons the program's words where it has them.
void ApplyButtonWords(QMessageBox& box) {
  const DialogWords* words = InstalledWords().get();
  if (words == nullptr) return;
  static constexpr std::pair<QMessageBox::StandardButton, AskAnswer> kButtons[] = {
      {QMessageBox::Ok, AskAnswer::Ok},
      {QMessageBox::Cancel, AskAnswer::Cancel},
      {QMessageBox::Yes, AskAnswer::Yes},
      {QMessageBox::No, AskAnswer::No},
  };
  for (const auto& [standard, answer] : kButtons) {
    QAbstractButton* button = box.button(standard);
    if (button == nullptr) continue;
    const std::string word = words->ButtonWord(answer);
    if (!word.empty()) button->setText(ToQ(word));
  }
}

// Gives the dialog the program's text size, where it hands one in.
void ApplyTextSize(QWidget& dialog) {
  const DialogWords* words = InstalledWords().get();
  const int size = words != nullptr ? words->TextSize() : 0;
  if (size <= 0) return;
  QFont font = dialog.font();
  font.setPointSize(size);
  dialog.setFont(font);
}

// A dialog of the toolkit's size grown with its text: at a larger text size
// it shows as much as at the toolkit's own.
void GrowWithTextSize(QWidget& dialog) {
  const qreal toolkit = QApplication::font().pointSizeF();
  const qreal own = dialog.font().pointSizeF();
  if (toolkit <= 0 || own <= toolkit) return;
  dialog.resize(dialog.sizeHint() * (own / toolkit));
}

// The file list's columns at the dialog's text size, fitted again whenever
// its files or its width change: the names take the room first, as much as
// they need up to the list's width; size, type and date are as wide as their
// texts, and where the list has no room left for them it scrolls sideways to
// them. Qt's own widths fit its own text size only.
class FileColumnsFit : public QObject {
 public:
  explicit FileColumnsFit(QTreeView& list) : QObject(&list), list_(list) {
    QHeaderView* header = list.header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    list.viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = list.model()) {
      connect(model, &QAbstractItemModel::rowsInserted, this, &FileColumnsFit::Fit);
      connect(model, &QAbstractItemModel::layoutChanged, this, &FileColumnsFit::Fit);
      connect(model, &QAbstractItemModel::modelReset, this, &FileColumnsFit::Fit);
      connect(model, &QAbstractItemModel::dataChanged, this, &FileColumnsFit::Fit);
    }
    Fit();
  }

  void Fit() {
    QHeaderView* header = list_.header();
    const int count = header->count();
    if (count == 0) return;
    std::vector<int> wanted(static_cast<size_t>(count), 0);
    int others = 0;
    for (int i = 0; i < count; ++i) {
      if (header->isSectionHidden(i)) continue;
      wanted[i] = std::max(header->sectionSizeHint(i),
                           static_cast<const QAbstractItemView&>(list_).sizeHintForColumn(i));
      if (i > 0) others += wanted[i];
    }
    const int room = list_.viewport()->width();
    const int names = std::max(room - others, std::min(wanted[0], room));
    wanted[0] = std::max(names, header->sectionSizeHint(0));
    for (int i = 0; i < count; ++i)
      if (!header->isSectionHidden(i) && header->sectionSize(i) != wanted[i])
        header->resizeSection(i, wanted[i]);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Fit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeView& list_;
};

void FitFileColumns(QFileDialog& dialog) {
  if (auto* list = dialog.findChild<QTreeView*>()) new FileColumnsFit(*list);
}

// The room of the screen Widget opens on.
QRect ScreenRoom(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// As a message box sizes itself on a screen of the given room: a text up to
// the first width stays one line, and the box is never wider than the second.
int OneLineWidth(const QRect& room) {
  return std::min(room.width() / 2, 500);
}
int WidestBox(const QRect& room) {
  return room.width() <= 1024 ? room.width() : std::min(room.width() - 480, 1000);
}

// The height the box takes once shown, where it breaks its text as it does
// then.
int ShownBoxHeight(QMessageBox& box, QLabel& label, const QRect& room) {
  QLayout& layout = *box.layout();
  label.setWordWrap(false);
  int width = layout.totalMinimumSize().width();
  if (width > OneLineWidth(room)) {
    label.setWordWrap(true);
    width = std::max(OneLineWidth(room), layout.totalMinimumSize().width());
  }
  return layout.hasHeightForWidth() ? layout.totalHeightForWidth(width)
                                    : layout.totalMinimumSize().height();
}

// The scroll of a key that moves through a text: a line, a page, to either
// end; nothing for any other key.
std::optional<QAbstractSlider::SliderAction> ScrollOfKey(const QKeyEvent& key) {
  if (key.modifiers() & ~Qt::KeypadModifier) return std::nullopt;
  switch (key.key()) {
    case Qt::Key_Up:
      return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Down:
      return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageUp:
      return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageDown:
      return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
      return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
      return QAbstractSlider::SliderToMaximum;
    default:
      return std::nullopt;
  }
}

// The keys that move through a text scroll a box's text whatever control of
// the box has the keyboard, before a button takes an arrow for itself.
class TextScrollKeys : public QObject {
 public:
  TextScrollKeys(QScrollArea& text, QMessageBox& box)
      : QObject(&text), bar_(*text.verticalScrollBar()) {
    box.installEventFilter(this);
    for (QAbstractButton* button : box.buttons()) button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const std::optional<QAbstractSlider::SliderAction> scroll =
        ScrollOfKey(*static_cast<QKeyEvent*>(event));
    if (!scroll) return QObject::eventFilter(watched, event);
    bar_.triggerAction(*scroll);
    return true;
  }

 private:
  QScrollBar& bar_;
};

// The box's text in a scroll area Height pixels high, where the label stood:
// the text keeps its size and scrolls within the box by the keys that move
// through a text, pressed anywhere in the box, as by the pointer. It is no
// Tab stop of its own.
void ScrollBoxText(QMessageBox& box, QLabel& label, int height) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const int index = grid != nullptr ? grid->indexOf(&label) : -1;
  if (index < 0) return;
  int row = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  const int width = label.minimumWidth();
  grid->removeWidget(&label);
  auto* scroll = new QScrollArea(&box);
  scroll->setObjectName(QStringLiteral("message_text_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  label.setWordWrap(true);
  scroll->setWidget(&label);
  scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), height);
  scroll->setFocusPolicy(Qt::NoFocus);
  new TextScrollKeys(*scroll, box);
  grid->addWidget(scroll, row, column, rows, columns);
}

// The mark over a button of a box while the keyboard is on it, so that the
// learner sees which button Return and Space press: the style shows the
// default button and the focused one alike.
class ButtonKeyboardMark : public QWidget {
 public:
  explicit ButtonKeyboardMark(QAbstractButton& button) : QWidget(&button) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setVisible(button.hasFocus());
    button.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        setVisible(parentWidget()->hasFocus());
        if (isVisible()) raise();
        break;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    DrawFocusMark(painter, rect());
  }
};

void MarkKeyboardOnButtons(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) new ButtonKeyboardMark(*button);
}

// At a text size above the toolkit's, a long message takes lines as much
// wider as its text is larger, within the screen. Where it is still taller
// than the screen, its text keeps the learner's size and scrolls within the
// box, so that the box and its buttons stay whole on the screen.
void FitBoxToScreen(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const qreal toolkit = QApplication::font().pointSizeF();
  if (label == nullptr || box.layout() == nullptr || toolkit <= 0) return;
  if (label->font().pointSizeF() <= toolkit) return;
  const QRect room = ScreenRoom(box);
  if (room.isEmpty()) return;
  // The window manager's title bar and borders.
  const int frame = box.style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                    2 * QFontMetrics(QApplication::font()).height();
  label->setMinimumWidth(0);
  label->setWordWrap(false);
  const int line = label->sizeHint().width();
  const int wide = std::min(qRound(OneLineWidth(room) * label->font().pointSizeF() / toolkit),
                            WidestBox(room) * 3 / 4);
  label->setMinimumWidth(std::min(line, wide));
  const int over = ShownBoxHeight(box, *label, room) + frame - room.height();
  if (over <= 0) return;
  const int text = label->heightForWidth(label->minimumWidth());
  const int least = 3 * QFontMetrics(label->font()).height();
  ScrollBoxText(box, *label, std::max(least, text - over));
}

// The frame a window manager gives a dialog of Parent: the one it gave the
// parent's window, else any framed window of the program. A maximized or
// full-screen window may go without borders, a dialog keeps them: those and
// a frame not known yet are taken as Qt itself guesses them. No frame at all
// on the offscreen platform, which draws none.
QMargins WindowFrame(const QWidget* parent) {
  const QMargins guess(10, 40, 10, 10);
  const auto frame_of = [&guess](const QWidget& window) {
    // The window system's figures: the widget's may be older.
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    if (frame.isNull() || !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      return frame;
    return QMargins(std::max(frame.left(), guess.left()), frame.top(),
                    std::max(frame.right(), guess.right()),
                    std::max(frame.bottom(), guess.bottom()));
  };
  if (parent != nullptr && parent->window()->isVisible()) {
    const QMargins frame = frame_of(*parent->window());
    if (!frame.isNull()) return frame;
  }
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    const QMargins frame = frame_of(*window);
    if (!frame.isNull()) return frame;
  }
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
  return guess;
}

// Gives Dialog, about to show, a size and a place whose frame lies whole
// within the room of its screen: its own area centred over Over (desktop
// coordinates), no larger than the room less the frame, and moved in from
// the room's edges. The frame is not known before the window manager has
// framed the dialog, so its likely margins are taken; the dialog's own area
// is placed, which a window system without a manager shows just there.
void FitOnScreen(QWidget& dialog, const QRect& over) {
  const QPoint centre = over.center();
  const QScreen* screen = QGuiApplication::screenAt(centre);
  if (screen == nullptr) screen = dialog.screen();
  if (screen == nullptr) return;
  const QRect room = screen->availableGeometry();
  const QMargins frame = WindowFrame(dialog.parentWidget());
  const QSize size = dialog.size().boundedTo(room.marginsRemoved(frame).size());
  if (size != dialog.size()) {
    dialog.setMinimumSize(dialog.minimumSize().boundedTo(size));
    dialog.resize(size);
  }
  QRect own(QPoint(), size);
  own.moveCenter(centre);
  QRect placed = own.marginsAdded(frame);
  // Where it cannot shrink so far, its title bar stays on the screen.
  placed.moveLeft(
      std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
  placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
  dialog.setGeometry(placed.marginsRemoved(frame));
}

// A dialog of kind Base that takes its size and place within the screen as
// it is about to show (FitOnScreen), before the window system sees it:
// centred over its parent's window, over CentreOver's area where given, else
// over its screen.
template <typename Base>
class OnScreen : public Base {
 public:
  using Base::Base;

  void CentreOver(const QRect& area) { over_ = area; }

 protected:
  void showEvent(QShowEvent* event) override {
    // The base sizes a message box to its text first.
    Base::showEvent(event);
    if (!event->spontaneous()) FitOnScreen(*this, Over());
  }

 private:
  QRect Over() const {
    if (!over_.isEmpty()) return over_;
    if (const QWidget* parent = this->parentWidget()) return parent->window()->frameGeometry();
    const QScreen* screen = this->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
  }

  QRect over_;
};

using MessageBox = OnScreen<QMessageBox>;

const ScopedDialogPlacement*& Placement() {
  static const ScopedDialogPlacement* placement = nullptr;
  return placement;
}

void PrepareBox(MessageBox& box) {
  // Texts are shown as they are; markup from elsewhere is never rendered.
  box.setTextFormat(Qt::PlainText);
  ApplyTextSize(box);
  // The words change the buttons' widths: they come before the box is sized.
  ApplyButtonWords(box);
  FitBoxToScreen(box);
  MarkKeyboardOnButtons(box);
  const ScopedDialogPlacement* placement = Placement();
  if (placement == nullptr) return;
  if (placement->stay_on_top) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.CentreOver(placement->area);
}

// The messages, questions and notices on screen: a count of those that wait
// for their answer, and the notices, which go on their own.
struct OpenMessages {
  struct Notice {
    int number = 0;
    QPointer<QMessageBox> box;
  };
  int waiting = 0;
  std::vector<Notice> notices;
  int last_number = 0;
};

OpenMessages& Open() {
  static OpenMessages open;
  return open;
}

// Counts a message or question as open while it waits for its answer.
class WaitingMessage {
 public:
  WaitingMessage() { ++Open().waiting; }
  ~WaitingMessage() { --Open().waiting; }
  WaitingMessage(const WaitingMessage&) = delete;
  WaitingMessage& operator=(const WaitingMessage&) = delete;
};

// QMessageBox and QInputDialog, parented to the active window.
class QtDialogs : public Dialogs {
 public:
  void ShowMessage(const std::string& text, MessageKind kind, const std::string& title) override {
    MessageBox box(IconOf(kind), TitleOr(title), ToQ(text), QMessageBox::Ok,
                   QApplication::activeWindow());
    PrepareBox(box);
    box.exec();
  }

  // A box that closes itself; nothing waits for it. Answers its number.
  int ShowNotice(const std::string& text, MessageKind kind, const std::string& title) {
    auto* box = new MessageBox(IconOf(kind), TitleOr(title), ToQ(text), QMessageBox::Ok,
                               QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    PrepareBox(*box);
    box->show();
    // The notice takes the keyboard from the page beneath, where the
    // learner may be answering: Return closes it.
    box->raise();
    box->activateWindow();
    OpenMessages& open = Open();
    open.notices.push_back({++open.last_number, box});
    return open.last_number;
  }

  AskAnswer Ask(const std::string& text, MessageKind kind, AskButtons buttons,
                const std::string& title) override {
    MessageBox box(IconOf(kind), TitleOr(title), ToQ(text), QMessageBox::NoButton,
                   QApplication::activeWindow());
    switch (buttons) {
      case AskButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
      case AskButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
      case AskButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
      case AskButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    const AskAnswer closing = ClosingAnswer(buttons);
    const QMessageBox::StandardButton escape = closing == AskAnswer::Cancel ? QMessageBox::Cancel
                                               : closing == AskAnswer::No   ? QMessageBox::No
                                                                            : QMessageBox::Ok;
    box.setEscapeButton(escape);
    PrepareBox(box);
    switch (box.exec()) {
      case QMessageBox::Ok:
        return AskAnswer::Ok;
      case QMessageBox::Yes:
        return AskAnswer::Yes;
      case QMessageBox::No:
        return AskAnswer::No;
      case QMessageBox::Cancel:
        return AskAnswer::Cancel;
      default:
        return closing;
    }
  }

  std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                     const std::string& initial) override {
    OnScreen<QInputDialog> dialog(QApplication::activeWindow());
    dialog.setWindowTitle(TitleOr(title));
    dialog.setLabelText(ToQ(prompt));
    dialog.setTextValue(ToQ(initial));
    if (const DialogWords* words = InstalledWords().get()) {
      if (const std::string ok = words->ButtonWord(AskAnswer::Ok); !ok.empty())
        dialog.setOkButtonText(ToQ(ok));
      if (const std::string cancel = words->ButtonWord(AskAnswer::Cancel); !cancel.empty())
        dialog.setCancelButtonText(ToQ(cancel));
    }
    ApplyTextSize(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
  }

  std::optional<std::string> AskOpenFile(const std::string& title, const std::string& folder,
                                         const std::string& filters) override {
    // Qt's own dialog matches its name filters in any letter case.
    OnScreen<QFileDialog> dialog(QApplication::activeWindow(), TitleOr(title), ToQ(folder),
                                 ToQ(filters));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ApplyTextSize(dialog);
    GrowWithTextSize(dialog);
    FitFileColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return files.first().toStdString();
  }
};

std::atomic<bool> dialogs_ended{false};

std::unique_ptr<Dialogs>& Installed() {
  static std::unique_ptr<Dialogs> dialogs;
  return dialogs;
}

Dialogs& Current() {
  auto& installed = Installed();
  if (!installed) installed = std::make_unique<QtDialogs>();
  return *installed;
}

// Runs call on the GUI thread, waiting for it when called from another thread.
template <typename Call>
void OnGuiThread(Call&& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, std::forward<Call>(call), Qt::BlockingQueuedConnection);
}

}  // namespace

void SetDefaultDialogTitle(const std::string& title) {
  DefaultTitle() = title;
}

std::string DefaultDialogTitle() {
  const std::string& title = DefaultTitle();
  return title.empty() ? QGuiApplication::applicationDisplayName().toStdString() : title;
}

void ApplyDialogTextSize(QWidget& dialog, const QSize& size) {
  ApplyTextSize(dialog);
  const qreal toolkit = QApplication::font().pointSizeF();
  const qreal own = dialog.font().pointSizeF();
  dialog.resize(toolkit > 0 && own > toolkit ? size * (own / toolkit) : size);
}

void PlaceDialogOnScreen(QWidget& dialog) {
  QRect over;
  if (const QWidget* parent = dialog.parentWidget())
    over = parent->window()->frameGeometry();
  else if (const QScreen* screen = dialog.screen())
    over = screen->availableGeometry();
  FitOnScreen(dialog, over);
}

std::unique_ptr<DialogWords> InstallDialogWords(std::unique_ptr<DialogWords> words) {
  std::unique_ptr<DialogWords> previous = std::move(InstalledWords());
  InstalledWords() = std::move(words);
  return previous;
}

std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs) {
  std::unique_ptr<Dialogs> previous = std::move(Installed());
  Installed() = std::move(dialogs);
  return previous;
}

void EndAllDialogs() {
  dialogs_ended = true;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog == nullptr || !dialog->isVisible()) continue;
    // A message box without a closing button refuses a close.
    dialog->close();
    if (dialog->isVisible()) dialog->reject();
  }
}

bool DialogsEnded() {
  return dialogs_ended;
}

void ResumeDialogs() {
  dialogs_ended = false;
}

bool IsMessageOpen() {
  OpenMessages& open = Open();
  // A notice counts while it shows; closed ones are forgotten.
  std::erase_if(open.notices, [](const OpenMessages::Notice& notice) {
    return notice.box.isNull() || !notice.box->isVisible();
  });
  return open.waiting > 0 || !open.notices.empty();
}

int ShowNotice(const std::string& text, MessageKind kind, const std::string& title) {
  if (DialogsEnded()) return 0;
  int number = 0;
  OnGuiThread([&] {
    const WaitingMessage open;
    Dialogs& dialogs = Current();
    if (auto* qt = dynamic_cast<QtDialogs*>(&dialogs)) {
      number = qt->ShowNotice(text, kind, title);
    } else {
      dialogs.ShowMessage(text, kind, title);
    }
  });
  return number;
}

namespace {

QMessageBox* NoticeBox(int number) {
  for (const OpenMessages::Notice& notice : Open().notices) {
    if (notice.number == number) return notice.box.data();
  }
  return nullptr;
}

}  // namespace

void CloseNotice(int number) {
  if (QMessageBox* box = NoticeBox(number)) box->close();
}

void ChangeNoticeText(int number, const std::string& text) {
  if (QMessageBox* box = NoticeBox(number)) box->setText(ToQ(text));
}

void ShowMessage(const std::string& text, MessageKind kind, const std::string& title) {
  if (DialogsEnded()) return;
  OnGuiThread([&] {
    const WaitingMessage open;
    Current().ShowMessage(text, kind, title);
  });
}

AskAnswer Ask(const std::string& text, AskButtons buttons, MessageKind kind,
              const std::string& title) {
  AskAnswer answer = ClosingAnswer(buttons);
  if (DialogsEnded()) return answer;
  OnGuiThread([&] {
    const WaitingMessage open;
    answer = Current().Ask(text, kind, buttons, title);
  });
  return answer;
}

bool AskYesNo(const std::string& text, MessageKind kind, const std::string& title) {
  return Ask(text, AskButtons::YesNo, kind, title) == AskAnswer::Yes;
}

std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                   const std::string& initial) {
  std::optional<std::string> text;
  if (DialogsEnded()) return text;
  OnGuiThread([&] {
    const WaitingMessage open;
    text = Current().AskText(title, prompt, initial);
  });
  return text;
}

void AnsweringDialogs::ShowMessage(const std::string& text, MessageKind kind,
                                   const std::string& title) {
  shown.push_back({text, title, kind, std::nullopt, false, {}});
}

AskAnswer AnsweringDialogs::Ask(const std::string& text, MessageKind kind, AskButtons buttons,
                                const std::string& title) {
  shown.push_back({text, title, kind, buttons, false, {}});
  if (answers.empty()) return ClosingAnswer(buttons);
  const AskAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> AnsweringDialogs::AskText(const std::string& title,
                                                     const std::string& prompt,
                                                     const std::string& initial) {
  shown.push_back({prompt, title, MessageKind::Confirmation, std::nullopt, true, initial});
  if (texts.empty()) return std::nullopt;
  std::optional<std::string> text = texts.front();
  texts.pop_front();
  return text;
}

std::optional<std::string> AskOpenFile(const std::string& title, const std::string& folder,
                                       const std::string& filters) {
  std::optional<std::string> file;
  if (DialogsEnded()) return file;
  OnGuiThread([&] {
    const WaitingMessage open;
    file = Current().AskOpenFile(title, folder, filters);
  });
  return file;
}

std::optional<std::string> AnsweringDialogs::AskOpenFile(const std::string& title,
                                                         const std::string& folder,
                                                         const std::string& filters) {
  Shown shown_file{{}, title, MessageKind::Confirmation, std::nullopt, false, folder};
  shown_file.filters = filters;
  shown_file.asked_file = true;
  shown.push_back(shown_file);
  if (files.empty()) return std::nullopt;
  std::optional<std::string> file = files.front();
  files.pop_front();
  return file;
}

ScopedDialogPlacement::ScopedDialogPlacement(const QRect& area, bool stay_on_top)
    : area(area), stay_on_top(stay_on_top), previous_(Placement()) {
  Placement() = this;
}

ScopedDialogPlacement::~ScopedDialogPlacement() {
  Placement() = previous_;
}

}  // namespace orv
