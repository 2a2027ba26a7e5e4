/*
 * Checks how a channel's percent and the master volume combine into its gain, and how the table of
 * registered channels changes as handles are added, updated and freed. Most cases set a master,
 * make a channel, give it a percent and compare the gain with a cell of the volume curve, which
 * has a case of its own with plain numbers. The master is global state, so both fixtures remember
 * it and put it back. The last case reaches it through the foundation's hook, which must agree
 * with the output's own value before and after a change.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/MasterVolumeHook.h"
#include "platform/AudioOutput.h"
#include "sound/AudioVolume.h"

namespace orv {
namespace {

// Each case begins with the output freed and a master of 70, which the expected cells rely on.
// Handles from MakeChannel are collected and freed before the output is. Cases that look at entry
// 0 of the table count on no entries being left from an earlier case.
class AudioVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeBassOutput();
    MasterVolume = 70;
  }
  void TearDown() override {
    // A handle that the case has freed already is in this list too, so FreeChannel is also called
    // on stale handles.
    for (auto handle : made_) audio::FreeChannel(handle);
    FreeBassOutput();
    MasterVolume = before_;
  }
  audio::ChannelHandle MakeChannel() {
    made_.push_back(audio::CreateChannel(nullptr));
    return made_.back();
  }
  // A channel without a gain answers -1, which matches none of the expected gains, so a missing
  // channel fails the comparison.
  static float Gain(audio::ChannelHandle handle) {
    return audio::GetChannelGain(handle).value_or(-1);
  }
  // Counts entries instead of looking for one, so a handle registered twice shows up as 2.
  static long EntriesOf(audio::ChannelHandle handle) {
    const auto& table = PlayingChannels();
    return std::count_if(table.begin(), table.end(),
                         [handle](const auto& e) { return e.handle == handle; });
  }

  // Taken while the fixture is constructed, before SetUp writes 70 over it.
  const int before_ = MasterVolume;
  std::vector<audio::ChannelHandle> made_;
};

TEST_F(AudioVolumeTest, CurveFollowsThePowerLaw) {
  const auto curve = BuildVolumeCurve();
  EXPECT_EQ(curve[0], 0.0f);
  EXPECT_EQ(curve[100], 1.0f);
  EXPECT_NEAR(curve[70], 0.382, 0.001);
  EXPECT_NEAR(curve[50], 0.154, 0.001);
  EXPECT_NEAR(curve[10], 0.002, 0.0005);
}

TEST_F(AudioVolumeTest, ChannelGainIsTheCurveCellOfPercentTimesMaster) {
  struct Case {
    int master, percent, cell;
  };
  // The cell is percent * master / 100, held within 0 to 100: 50 at master 70 gives 35, 150 at 70
  // would give 105 and stops at 100, and -10 gives 0.
  const Case cases[] = {{70, 100, 70},   {70, 150, 100}, {0, 100, 0},
                        {100, 100, 100}, {70, -10, 0},   {70, 50, 35}};
  for (const Case& c : cases) {
    MasterVolume = c.master;
    const auto handle = MakeChannel();
    ApplyChannelVolume(handle, c.percent);
    EXPECT_FLOAT_EQ(Gain(handle), VolumeCurveCell(c.cell)) << c.master << " x " << c.percent;
  }
}

TEST_F(AudioVolumeTest, EveryMasterChangeReachesRegisteredChannels) {
  const auto handle = MakeChannel();
  // The last argument registers the channel in the table, and only registered channels follow a
  // later SetMasterVolume.
  SetChannelVolume(handle, 100, true);
  EXPECT_FLOAT_EQ(Gain(handle), VolumeCurveCell(70));
  // Going through 0 and back to 70 shows that the gain is worked out anew from the stored percent;
  // scaling the old gain could not bring it back from silence.
  for (int master : {71, 73, 0, 70}) {
    SetMasterVolume(master);
    EXPECT_EQ(GetMasterVolume(), master);
    EXPECT_FLOAT_EQ(Gain(handle), VolumeCurveCell(master)) << "master " << master;
  }
}

TEST_F(AudioVolumeTest, RecordedChannelsFollowTheVideoLawAndTrimsStayThroughMasterChanges) {
  struct Case {
    int master, percent;
    float gain;
  };
  // Percent linear, master by its square root; below 3 almost silent, from
  // 98 on the percent alone.
  const Case cases[] = {{70, 55, 0.55f * 0.83666f},
                        {100, 100, 1.0f},
                        {98, 40, 0.4f},
                        {50, 80, 0.8f * 0.70711f},
                        {2, 100, 0.01f},
                        {70, 150, 0.83666f},
                        {70, -10, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(RecordedGain(c.percent, c.master), c.gain, 1e-4) << c.master << " x " << c.percent;
    MasterVolume = c.master;
    const auto handle = MakeChannel();
    // Here the shape is given before the percent, and further down after it; both orders must
    // work.
    SetChannelShape(handle, VolumeLaw::Recorded);
    SetChannelVolume(handle, c.percent, true);
    // A negative percent with registration takes the channel out of the table instead of setting a
    // gain, so for that row only the pure function is checked.
    if (c.percent >= 0) EXPECT_NEAR(Gain(handle), c.gain, 1e-4) << c.master << " x " << c.percent;
  }

  MasterVolume = 70;
  const auto synth = MakeChannel();
  SetChannelVolume(synth, 100, true);
  SetChannelShape(synth, VolumeLaw::Curve, 2.0f);
  EXPECT_FLOAT_EQ(Gain(synth), 2.0f * VolumeCurveCell(70)) << "a trim applies at once";
  SetMasterVolume(50);
  EXPECT_FLOAT_EQ(Gain(synth), 2.0f * VolumeCurveCell(50)) << "and stays with the master";
  // Unregistering gives up the entry together with its trim of 2. Registered again, the channel
  // has the plain curve gain.
  SetChannelVolume(synth, -1, true);
  SetChannelVolume(synth, 100, true);
  EXPECT_FLOAT_EQ(Gain(synth), VolumeCurveCell(50)) << "a freed entry forgets its shape";
}

// The second call must update the entry in place: 50 percent of master 70 is cell 35.
TEST_F(AudioVolumeTest, RegisteringTheSameHandleTwiceKeepsOneEntry) {
  const auto handle = MakeChannel();
  SetChannelVolume(handle, 100, true);
  SetChannelVolume(handle, 50, true);
  EXPECT_EQ(EntriesOf(handle), 1);
  EXPECT_EQ(PlayingChannels().size(), 1u);
  EXPECT_EQ(PlayingChannels()[0].percent, 50);
  EXPECT_FLOAT_EQ(Gain(handle), VolumeCurveCell(35));
}

TEST_F(AudioVolumeTest, FreedHandlesArePurgedAndFreeEntriesReused) {
  const auto first = MakeChannel();
  const auto second = MakeChannel();
  SetChannelVolume(first, 100, true);
  SetChannelVolume(second, 100, true);
  // Freeing the channel does not touch the table. Its entry stays behind, stale, until a call that
  // walks the table finds it.
  audio::FreeChannel(first);

  // The walk frees the stale entry on its way and gives the handle a new one.
  SetChannelVolume(first, 80, true);
  EXPECT_EQ(EntriesOf(first), 1);
  // The next walk frees it again; its entry is reused by the next channel.
  SetMasterVolume(60);
  EXPECT_EQ(EntriesOf(first), 0);
  const auto third = MakeChannel();
  SetChannelVolume(third, 100, true);
  EXPECT_EQ(PlayingChannels().size(), 2u);
  // Entry 0 belonged to `first`. The size stays 2 because `third` takes that place while `second`
  // keeps its own.
  EXPECT_EQ(PlayingChannels()[0].handle, third);
}

TEST_F(AudioVolumeTest, NegativePercentUnregistersAndUnregisteredChangesStoreNoEntry) {
  const auto kept = MakeChannel();
  const auto loose = MakeChannel();
  SetChannelVolume(kept, 100, true);
  // Without registration the gain is still set once, to cell 28 for 40 percent of 70, but no entry
  // is made.
  SetChannelVolume(loose, 40, false);
  EXPECT_EQ(EntriesOf(loose), 0);
  EXPECT_FLOAT_EQ(Gain(loose), VolumeCurveCell(28));

  // The channel already has an entry, so its percent is updated even though this call does not ask
  // for registration.
  SetChannelVolume(kept, 30, false);
  EXPECT_EQ(PlayingChannels()[0].percent, 30);
  SetChannelVolume(kept, -1, true);
  EXPECT_EQ(EntriesOf(kept), 0);
  SetChannelVolume(loose, -1, true);  // no entry: nothing changes
  EXPECT_EQ(EntriesOf(loose), 0);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The output installs its pair into the foundation's hook for good; the percent
// that the case changes is put back.
class MasterVolumeHook : public ::testing::Test {
 protected:
  void SetUp() override { FreeBassOutput(); }
  // The output is freed first, then the percent goes back through the same hook that the case
  // used.
  void TearDown() override {
    FreeBassOutput();
    ApplyMasterVolume(before_);
  }
  const int before_ = QueryMasterVolume();
};

TEST_F(MasterVolumeHook, TheOutputServesTheFoundationsMasterVolume) {
  // No output has started yet, so InitBassOutput has to take over this value and not begin with
  // one of its own.
  ApplyMasterVolume(55);  // kept in memory before the output starts
  InitBassOutput(-1);
  EXPECT_EQ(GetMasterVolume(), 55);
  const auto handle = audio::CreateChannel(nullptr);
  SetChannelVolume(handle, 100, true);
  // The change enters through the foundation, yet it must reach the output's master and the gain
  // of a channel already registered.
  ApplyMasterVolume(40);  // the master volume control's path
  EXPECT_EQ(GetMasterVolume(), 40);
  EXPECT_EQ(QueryMasterVolume(), 40);
  EXPECT_FLOAT_EQ(audio::GetChannelGain(handle).value_or(-1), VolumeCurveCell(40));
  audio::FreeChannel(handle);
}

}  // namespace
}  // namespace orv
