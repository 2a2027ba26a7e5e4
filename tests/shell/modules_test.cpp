/*
 * Checks how tab records, modules and drill toolbars are tied together. FindOrCreateModule turns a
 * record into a module, by its code or a registered creator, and links the two; freeing either
 * side has to clear the link on the other. TabOpened then hands the drill to the module's view and
 * toolbar and lays them out. Modules, the home module and the loading count are global, so
 * ModuleSandbox and the tests put them back for the next test.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QToolButton>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "foundation/ProcessState.h"
#include "platform/WidgetAlign.h"
#include "shell/DrillToolbar.h"
#include "shell/LoadingPanel.h"
#include "shell/ModuleHelpers.h"
#include "shell/Modules.h"
#include "shell/Splash.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv {
namespace {

// Frees the home module and the modules a test made.
struct ModuleSandbox {
  // QPointer turns null when its module is destroyed, so the clean-up skips modules that a test
  // has already freed or that are listed twice, as the home module is when opened for two records.
  std::vector<QPointer<TOrvModule>> made;

  TOrvModule* Open(TTabInfo* record) {
    TOrvModule* module = FindOrCreateModule(record);
    if (module != nullptr) made.emplace_back(module);
    return module;
  }
  ~ModuleSandbox() {
    for (auto& module : made)
      if (module) module->ReleaseFrame();
    // The home module is a global and would otherwise be found again by the next test.
    if (HomeModule != nullptr) HomeModule->ReleaseFrame();
  }
};

class FakeDrill : public TDrillData {
 public:
  explicit FakeDrill(int toolbar_item) : options_("options") {
    options_.FindPath("toolbar_item")->SetAsInteger(toolbar_item);
  }
  std::string GetTitle() const override { return title; }
  // The nodes are members of the drill, so the pointers handed out are valid just as long as the
  // drill lives.
  TXMLNode* GetLocalOptions() override { return &options_; }
  TXMLNode* GetInstrumentNode() override { return &instrument_; }
  TXMLNode* GetSpeedCurveNode() override { return &curve_; }

  std::string title;

 private:
  TXMLNode options_;
  TXMLNode instrument_{"instrument"};
  TXMLNode curve_{"speed_curve"};
};

TEST(Modules, HomeIsOneModuleTakingTheNewestRecord) {
  ModuleSandbox sandbox;
  TTabInfo first("Home");
  TTabInfo second("Home");
  TOrvModule* a = sandbox.Open(&first);
  TOrvModule* b = sandbox.Open(&second);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(HomeModule, a);
  EXPECT_EQ(a->GetTabInfo(), &second);
  EXPECT_EQ(second.Module, a);
  // The older record keeps its pointer to the module, although the module now answers with the
  // newer record.
  EXPECT_EQ(first.Module, a);
}

TEST(Modules, CodesChooseTheirClassExactly) {
  ModuleSandbox sandbox;
  TTabInfo bolu("bolu");
  TTabInfo pio("PIO");
  TTabInfo lud("LUD");
  TOrvModule* plain = sandbox.Open(&bolu);
  ASSERT_NE(plain, nullptr);
  // typeid compares the exact class, where a dynamic_cast would also accept a derived one. The
  // lower-case "bolu" matches no special class, so a plain module is made.
  EXPECT_EQ(typeid(*plain), typeid(TOrvModule));
  EXPECT_EQ(typeid(*sandbox.Open(&pio)), typeid(TOrvPIO));
  EXPECT_EQ(typeid(*sandbox.Open(&lud)), typeid(TOrvLUD));
  // The same code again finds the live module.
  TTabInfo bolu_again("bolu");
  EXPECT_EQ(FindOrCreateModule(&bolu_again), plain);
  EXPECT_EQ(bolu_again.Module, plain);

  // A drill record with another code makes no module here.
  FakeDrill drill(1);
  TTabInfo drill_record("MyDrill");
  drill_record.UserDrill = &drill;
  EXPECT_EQ(FindOrCreateModule(&drill_record), nullptr);
  EXPECT_EQ(FindModuleFrame(nullptr), nullptr);
  int not_a_record = 0;
  // The address belongs to no record, so the lookup has to turn it down without reading a record
  // through it.
  EXPECT_EQ(FindModuleFrame(reinterpret_cast<TTabInfo*>(&not_a_record)), nullptr);
}

TEST(Modules, RegisteredCreatorsAndTheLoadingCount) {
  ModuleSandbox sandbox;
  // A change of 0 leaves the count as it is and just returns it.
  const int loading_before = UpdateLoadingPanel(0);
  int made = 0;
  RegisterModuleClass("RegTest", [&](TTabInfo* record) {
    ++made;
    return TOrvModule::CreateForTab<TOrvWEX>(record);
  });
  QWidget window;
  ShowSplash(&window);
  // The flag is global, so its value is saved and put back as soon as the module is open. While it
  // is set, opening a module writes a message with the tab's caption to the splash.
  const bool starting = AppStartingFlag;
  AppStartingFlag = true;
  TTabInfo record("RegTest");
  record.AddChildWithText("TabCaption", "Registered");
  TOrvModule* module = sandbox.Open(&record);
  AppStartingFlag = starting;
  ASSERT_NE(SplashPanel(), nullptr);
  EXPECT_EQ(SplashPanel()->Message(), "Reopen:/Registered");
  FreeSplash();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(typeid(*module), typeid(TOrvWEX));
  // Lowered by the caller once the module shows.
  EXPECT_EQ(UpdateLoadingPanel(0), loading_before + 1);
  RegisterModuleClass("RegFails", [](TTabInfo*) -> TOrvModule* { return nullptr; });
  TTabInfo failing("RegFails");
  EXPECT_EQ(FindOrCreateModule(&failing), nullptr);
  // A creator that returns null must undo its own raise of the count, so just the successful open
  // is still counted.
  EXPECT_EQ(UpdateLoadingPanel(0), loading_before + 1);
  // Balances the successful open, so the count leaves this test as it came in.
  UpdateLoadingPanel(-1);
}

TEST(TabRecords, Captions) {
  ModuleSandbox sandbox;
  test::CatalogueScope catalogue;
  catalogue.TranslateToGerman({{"Home", "Startseite"}});
  TTabInfo home("Home");
  home.AddChildWithText("TabCaption", "Start");
  // The home record's caption is the translated word "Home", not its stored TabCaption "Start".
  EXPECT_EQ(home.GetCaption(), "Startseite");

  // A plain module asks its record back: the record falls through to its caption.
  TTabInfo plain("Tool");
  plain.AddChildWithText("TabCaption", "My tool");
  TOrvModule* module = sandbox.Open(&plain);
  EXPECT_EQ(plain.GetCaption(), "My tool");
  EXPECT_EQ(module->GetCaption(), "My tool");

  TTabInfo bare("Bare");
  sandbox.Open(&bare);
  EXPECT_EQ(bare.GetCaption(), "");

  TXMLNode course("course");
  course.FindPath("info > title")->SetText("Course title");
  TTabInfo with_course("Course");
  with_course.CourseNode = &course;
  with_course.AddChildWithText("TabCaption", "ignored");
  // A course title wins over the stored caption, and further down a drill title wins over the
  // course title.
  EXPECT_EQ(with_course.GetCaption(), "Course title");

  FakeDrill drill(1);
  drill.title = "Drill title";
  with_course.UserDrill = &drill;
  EXPECT_EQ(with_course.GetCaption(), "Drill title");
}

TEST(TabRecords, AFreedRecordIsForgottenByItsModule) {
  ModuleSandbox sandbox;
  auto record = std::make_unique<TTabInfo>("Tool");
  record->AddChildWithText("TabCaption", "Tool");
  std::vector<TTabInfo*> freed;
  record->OnFree = [&](TTabInfo* r) {
    freed.push_back(r);
    // The hook runs while the record is being destroyed, so its exception must be swallowed there.
    // The module still has to forget the record afterwards.
    throw std::runtime_error("ignored");
  };
  TOrvModule* module = sandbox.Open(record.get());
  // Kept for comparing addresses after the record is gone. IsValidTabInfo must answer from the
  // address alone, without reading through it.
  const TTabInfo* address = record.get();
  EXPECT_TRUE(IsValidTabInfo(address));
  record.reset();
  EXPECT_EQ(freed, std::vector<TTabInfo*>{const_cast<TTabInfo*>(address)});
  EXPECT_FALSE(IsValidTabInfo(address));
  EXPECT_EQ(module->GetTabInfo(), nullptr);
  EXPECT_EQ(module->GetCaption(), "");
}

TEST(TabRecords, AFreedModuleClearsItsRecordsHooks) {
  ModuleSandbox sandbox;
  TTabInfo record("Tool");
  bool called = false;
  record.OnFree = [&](TTabInfo*) { called = true; };
  // Opened without the sandbox, because the test releases the module itself.
  TOrvModule* module = FindOrCreateModule(&record);
  module->ReleaseFrame();
  // The hook is removed without being run: it reports a freed record, and here the record lives
  // on.
  EXPECT_FALSE(record.OnFree);
  EXPECT_TRUE(record.Module.isNull());
  EXPECT_FALSE(called);
}

TEST(TabRecords, MarkedRecordsFreeThemselves) {
  auto* list = new TXMLNode("tabs");
  // The list takes ownership of the record, and the returned pointer is merely borrowed.
  auto* record = static_cast<TTabInfo*>(list->InsertNode(std::make_unique<TTabInfo>("Tool"), -1));
  EXPECT_FALSE(record->FreeIfRemoved());
  record->MarkRemoved();
  // A true result means the record has been destroyed and taken out of its list, so the pointer
  // must not be used again.
  EXPECT_TRUE(record->FreeIfRemoved());
  EXPECT_EQ(list->Count(), 0);
  delete list;
  for (int i = 0; i < 20; ++i) {
    const int variant = TTabInfo("x").GetTabVariant();
    EXPECT_TRUE(variant >= 0 && variant <= 2);
  }
}

// A drill page and toolbar of plain widgets.
struct DrillPage {
  class View : public TDrillView {
   public:
    void SetNoteInputMode(int mode) override { modes.push_back(mode); }
    std::vector<int> modes;
  };

  // Set-up frames that record what they load: the sound, then the curve.
  class RecordingSetupFrames : public IDrillSetupFrames {
   public:
    explicit RecordingSetupFrames(std::vector<std::string>& loaded) : loaded_(loaded) {}
    // A null drill still records "sound" but no curve tag, so the list shows whether a drill was
    // passed as well as the order of loading.
    void LoadDrill(TDrillData* drill) override {
      loaded_.push_back("sound");
      if (drill != nullptr) loaded_.push_back(drill->GetSpeedCurveNode()->Tag());
    }

   private:
    std::vector<std::string>& loaded_;
  };

  QWidget window;
  View view;
  TDrillToolbar toolbar;
  std::vector<std::string> loaded;

  // The reference control's height of 70 sets the size of the note-input strip in the tests below.
  // Widgets under window go with this page, while the toolbar panel and its item frames belong to
  // the module.
  explicit DrillPage(TOrvModule* module) {
    window.resize(1200, 600);
    view.ToolbarPanel = new QWidget(&window);
    view.ToolbarPanel->resize(300, 500);
    view.ToolbarPanelUsed = true;
    view.ReferenceControl = new QWidget(&window);
    view.ReferenceControl->resize(100, 70);
    view.NoteInput = new QWidget(view.ToolbarPanel);
    for (auto& button : view.ToolbarButtons) button = new QToolButton(&window);
    toolbar.Panel = new QWidget(module);
    for (auto& frame : toolbar.ItemFrames) frame = new QWidget(toolbar.Panel);
    toolbar.SetupFrames = std::make_unique<RecordingSetupFrames>(loaded);
    module->DrillView = &view;
    module->DrillToolbar = &toolbar;
  }
};

TEST(DrillToolbar, TheToolbarItemChoosesFrameAndButton) {
  ModuleSandbox sandbox;
  TTabInfo record("Drill3");
  FakeDrill drill(3);
  TOrvModule* module = sandbox.Open(&record);
  module->CourseData = &drill;
  DrillPage page(module);
  module->ShowPage();
  module->TabOpened();

  EXPECT_EQ(page.view.Drill, &drill);
  EXPECT_EQ(page.toolbar.Drill, &drill);
  // Toolbar items count from 1 and the arrays from 0, so item 3 is index 2.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(page.view.ToolbarButtons[i]->isChecked(), i == 2) << i;
    // Asks for visibility relative to the panel, so the answer does not depend on whether the
    // windows around it are on screen.
    EXPECT_EQ(page.toolbar.ItemFrames[i]->isVisibleTo(page.toolbar.Panel), i == 2) << i;
  }
  EXPECT_EQ(GetAlign(page.toolbar.ItemFrames[2]), TAlign::alClient);
  EXPECT_EQ(GetAlign(page.toolbar.Panel), TAlign::alLeft);
  EXPECT_EQ(page.toolbar.Panel->width(), GetToolbarPanelWidth());
  EXPECT_EQ(page.loaded, (std::vector<std::string>{"sound", "speed_curve"}));
  // The note-input strip floats as a square in the panel's corner.
  const QRect strip = page.view.NoteInput->geometry();
  EXPECT_EQ(strip.size(), QSize(70, 70));
  // QRect::right() is left + width - 1, so 1 is added to get the outer edge. With a 300 by 500
  // panel and a strip of 70 by 70, its top left corner is at 230, 430.
  EXPECT_EQ(strip.right() + 1, page.view.ToolbarPanel->width());
  EXPECT_EQ(strip.bottom() + 1, page.view.ToolbarPanel->height());
  EXPECT_EQ(page.view.modes, std::vector<int>{4});
  EXPECT_EQ(page.view.Tag, 0);
  EXPECT_FALSE(module->IsUpdating());
}

TEST(DrillToolbar, ItemZeroHidesTheToolbarAndDocksTheStrip) {
  ModuleSandbox sandbox;
  TTabInfo record("Drill0");
  FakeDrill drill(0);
  record.UserDrill = &drill;  // the record's drill wins over the module's own data
  FakeDrill own(2);
  TOrvModule* module = sandbox.Open(&record);
  // A record with a user drill gets no module from the lookup, so the test makes one directly and
  // lists it in the sandbox by hand to have it released.
  ASSERT_EQ(module, nullptr);
  module = TOrvModule::CreateForTab(&record);
  sandbox.made.emplace_back(module);
  module->CourseData = &own;
  DrillPage page(module);
  module->TabOpened();

  EXPECT_TRUE(page.toolbar.Panel->isHidden());
  EXPECT_EQ(GetAlign(page.view.NoteInput), TAlign::alBottom);
  EXPECT_EQ(page.view.NoteInput->height(), 70);
  EXPECT_EQ(page.view.NoteInput->width(), page.view.ToolbarPanel->width());
  EXPECT_EQ(page.view.modes, std::vector<int>{0});
  for (auto* button : page.view.ToolbarButtons) EXPECT_FALSE(button->isChecked());
  // The instrument comes from the record's drill, although the module's own data offers one too.
  EXPECT_EQ(FrameInstrument(module), drill.GetInstrumentNode());
}

TEST(ModuleHelpers, PanelWidthCombosAndCaptionBox) {
  // The width is a fifth of the screen, held between 200 and 400: 1920 / 5 = 384, 800 / 5 = 160 is
  // raised to 200, and 2560 / 5 = 512 is cut to 400.
  for (auto [screen, width] :
       std::vector<std::pair<int, int>>{{1920, 384}, {800, 200}, {2560, 400}})
    EXPECT_EQ(ToolbarPanelWidthFor(screen), width);

  QComboBox combo;
  combo.addItem("one", 1);
  combo.addItem("two", 2);
  combo.addItem("Two", 3);
  // The second argument is matched against the item's data, not its position. The third is the
  // index taken when nothing matches, as with 9 below.
  SelectComboByObject(&combo, 2, -1);
  EXPECT_EQ(combo.currentIndex(), 1);
  SelectComboByObject(&combo, 9, 0);
  EXPECT_EQ(combo.currentIndex(), 0);
  // The comparison is case-sensitive: "Two" passes over "two" at index 1, and "TWO" finds nothing
  // and clears the selection with -1.
  SelectComboByText(&combo, "Two", -1);
  EXPECT_EQ(combo.currentIndex(), 2);
  SelectComboByText(&combo, "TWO", -1);
  EXPECT_EQ(combo.currentIndex(), -1);

  // The caption fits inside the box, above the reserved strip of the sub-caption.
  QImage image(200, 100, QImage::Format_RGB32);
  // Black shows where nothing was painted, so a white corner pixel at the end proves that the box
  // covers it.
  image.fill(Qt::black);
  QPainter painter(&image);
  DrawCaptionBox(painter, image.rect(), 0xFFFFFF, 0x0000FF, "sub caption", "A long main caption");
  painter.end();
  QRect ink;
  // Collects the bounding box of the caption's pixels. 0x0000FF is red in this colour order, so
  // text has high red and low green; the white box fails on green and untouched black fails on
  // red.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qRed(image.pixel(x, y)) > 128 && qGreen(image.pixel(x, y)) < 128)
        ink = ink.united(QRect(x, y, 1, 1));
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.left(), 0);
  EXPECT_LT(ink.right(), 199);
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace orv
