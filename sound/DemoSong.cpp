// The built-in demonstration song that the settings page plays.

#include <array>
#include <random>

#include "sound/BassSynth.h"

namespace orv {

namespace {

// One melody step: a key and its length in clicks. Steps follow one another without rests, so each
// bar of kMelody must add up to 2880 clicks; the first does, with 720 + 720 + 1080 + 360.
struct SongNote {
  int key;
  int clicks;
};

// Four bars in G major, 4/4.
constexpr std::array<SongNote, 14> kMelody{{{67, 720},
                                            {71, 720},
                                            {74, 1080},
                                            {72, 360},
                                            {71, 720},
                                            {69, 720},
                                            {67, 1440},
                                            {64, 720},
                                            {67, 720},
                                            {69, 720},
                                            {71, 720},
                                            {69, 720},
                                            {66, 720},
                                            {67, 1440}}};

// One quarter note per beat over the four bars, around G (key 31).
constexpr std::array<int, 16> kBass{31, 31, 38, 31, 31, 31, 38, 31, 28, 28, 35, 28, 26, 26, 33, 31};

constexpr int kStartBeat = 1;  // after the set-up events
constexpr int kBeatsPerBar = 4;
constexpr int kDrumChannel = 34;

// Queues the tune on channel and, five semitones higher, on channel + 1. Positions go in as clicks
// with beat 0, because a note after one of 1080 clicks does not start on a whole beat; firstBeat
// 17 starts at click 12240.
void AddMelody(TBassSynth2& synth, int channel, int firstBeat) {
  int click = firstBeat * kClicksPerBeat;
  for (const SongNote& note : kMelody) {
    synth.NoteLen(channel, note.key, note.clicks, 0, click, 0, 80);
    synth.NoteLen(channel + 1, note.key + 5, note.clicks, 0, click, 0, 80);
    click += note.clicks;
  }
}

void AddBass(TBassSynth2& synth, int firstBeat) {
  for (size_t i = 0; i < kBass.size(); ++i) {
    synth.NoteLen(3, kBass[i], 0, 1, 0, firstBeat + int(i), 90);
  }
}

void AddHiHat(TBassSynth2& synth, int bars) {
  std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> velocity(50, 59);
  // Nine bars give 144 steps. Step 6 falls on beat 2 at click 360; steps on a whole beat use key
  // 46 at velocity 80, the others key 42 at a random 50 to 59.
  for (int sixteenth = 0; sixteenth < bars * kBeatsPerBar * 4; ++sixteenth) {
    const int beat = kStartBeat + sixteenth / 4;
    const int click = (sixteenth % 4) * kClicksPerBeat / 4;
    if (sixteenth % 4 == 0)
      synth.NoteLen(kDrumChannel, 46, 150, 0, click, beat, 80);
    else
      synth.NoteLen(kDrumChannel, 42, 150, 0, click, beat, velocity(random));
  }
}

}  // namespace

void TBassSynth2::AddDemoSong() {
  // The origin comes first because the positions below are relative to it. Beat 0 carries tempo,
  // volumes and programmes, and the notes begin at beat 1, so the channels are set up before they
  // sound.
  SetOrigin(GetTick(300), 0, 0);
  TempoAt(112, 0, 0);
  constexpr std::array<int, 5> kVolumes{80, 80, 90, 110, 110};
  constexpr std::array<int, 5> kProgrammes{30, 30, 33, 18, 18};
  for (int i = 0; i < 5; ++i) {
    VolumeAt(i + 1, kVolumes[i], 0, 0);
    ProgramAt(i + 1, kProgrammes[i], 0, 0);
  }
  VolumeAt(kDrumChannel, 110, 0, 0);
  const int barBeats = 4 * kBeatsPerBar;
  AddMelody(*this, 1, kStartBeat);
  AddMelody(*this, 1, kStartBeat + barBeats);
  // The second pass, from beat 17, doubles the tune on channels 4 and 5, which use programme 18.
  AddMelody(*this, 4, kStartBeat + barBeats);
  AddBass(*this, kStartBeat);
  AddBass(*this, kStartBeat + barBeats);
  AddHiHat(*this, 9);
  SendEvents();
}

}  // namespace orv
