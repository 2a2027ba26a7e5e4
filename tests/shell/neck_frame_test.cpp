/*
 * Checks where a frame puts the instrument neck it creates, and how a module ties that neck to its
 * instrument and to its own event handlers. The first test gives the neck to the frame itself and
 * then to a panel; the second calls the neck's two callbacks by hand and reads what the module
 * noted. Sizes are read after the event loop has turned, and both tests end by handing the frame
 * to ReleaseFrame.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "shell/Frame.h"
#include "shell/Modules.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv {
namespace {

using test::RunLoopTurns;

// A module that notes the neck events reaching it.
class NeckModule : public TOrvModule {
 public:
  using TOrvModule::TOrvModule;
  void NeckNoteEvent(QObject* sender, const TAxeNoteInfoRec& note_info) override {
    note_sender = sender;
    notes.push_back(note_info.Note);
  }
  void NeckRawEvent(QObject* sender, const TAxeNoteInfoRec&) override { raw_sender = sender; }
  QObject* note_sender = nullptr;
  QObject* raw_sender = nullptr;
  std::vector<int> notes;
};

TEST(CreateNeck, OnTheFrameANeckSitsAtTheTopOnAPanelItFills) {
  auto* frame = MakeFrame<TOrvFrame>(nullptr);
  frame->resize(700, 500);
  TAxe* top = frame->CreateNeck(nullptr, false);
  frame->show();
  RunLoopTurns();
  EXPECT_EQ(top->parentWidget(), frame);
  EXPECT_EQ(frame->Neck(), top);
  // On the frame the neck spans the full width of 700 but takes only 200 of the 500 pixels in
  // height; on the panel below it takes both dimensions.
  EXPECT_EQ(top->geometry(), QRect(0, 0, 700, 200));
  EXPECT_EQ(top->CursorStyle, 2);
  EXPECT_EQ(top->Instrument, nullptr) << "a plain frame has no instrument to load";

  auto* panel = new QWidget(frame);
  panel->setGeometry(10, 250, 300, 120);
  TAxe* inside = frame->CreateNeck(panel, false);
  panel->show();
  RunLoopTurns();
  EXPECT_EQ(inside->geometry(), QRect(0, 0, 300, 120));
  panel->resize(400, 150);
  RunLoopTurns();
  EXPECT_EQ(inside->geometry(), QRect(0, 0, 400, 150));
  frame->ReleaseFrame();
}

TEST(CreateNeck, AModulesNeckLoadsItsInstrumentAndReportsToIt) {
  auto* module = MakeFrame<NeckModule>(nullptr);
  auto* instrument = dynamic_cast<TOrvInstrument*>(module->EnsureInstrument());
  ASSERT_NE(instrument, nullptr);
  instrument->LoadDefault(19);
  module->resize(800, 600);
  TAxe* neck = module->CreateNeck(nullptr, true);
  EXPECT_EQ(neck->Instrument, instrument);
  EXPECT_EQ(neck->GetStringCount(), 6);
  // An unset callback ends the test here, before the direct calls below would run into it.
  ASSERT_TRUE(neck->OnNote);
  ASSERT_TRUE(neck->OnRawEvent);
  TAxeNoteInfoRec note;
  note.Note = 64;
  neck->OnNote(neck, note);
  neck->OnRawEvent(neck, note);
  // There is one entry although two events carried the same record, because the raw event goes to
  // its own handler and adds no note.
  EXPECT_EQ(module->notes, std::vector<int>{64});
  EXPECT_EQ(module->note_sender, neck);
  EXPECT_EQ(module->raw_sender, neck);
  // With resize the neck keeps its height in proportion: 800 / 6 = 133.
  module->show();
  RunLoopTurns();
  module->FrameResized();
  EXPECT_EQ(neck->height(), 133);
  module->ReleaseFrame();
}

}  // namespace
}  // namespace orv
