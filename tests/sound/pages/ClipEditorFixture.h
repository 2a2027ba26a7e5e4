#pragma once

// The clip editor in a real top-level window offscreen, on clips of generated
// samples written to WAV files in a temporary folder, played through the real
// mixer rendered offline.

#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioDecoder.h"
#include "sound/AudioVolume.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/pages/BassClipEditor.h"
#include "tests/sound/clips/ClipTestSupport.h"

namespace orv::test {

class ClipEditorTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;

  void SetUp() override {
    FreeBassOutput();  // no device: the mixer renders only when asked
    // The editor takes its hover from the pointer when a clip is set: park the
    // pointer off the window, wherever an earlier test left it.
    pointer_ = QCursor::pos();
    QCursor::setPos(-1000, -1000);
    folder_ = FreshFolder();
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 480);
    editor_ = new TBassClipEditor(window_.get());
    editor_->setGeometry(0, 0, 900, 120);
    editor_->SetVolume(100);
    editor_->OnNotify = [this](TBassClipEditor*, std::int64_t value, std::int64_t code) {
      notes_.push_back({value, code});
    };
  }
  void TearDown() override {
    if (editor_->GetClip() != nullptr) editor_->CloseClip();
    LetGoOfModifiers();
    window_.reset();
    clips_.clear();
    FreeBassOutput();
    QCursor::setPos(pointer_);
  }

  // Input sent with a modifier leaves it held for the whole application (a
  // later test would see Ctrl down): it is let go of through the window.
  void LetGoOfModifiers() {
    if (QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier) return;
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    for (const Qt::Key key : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt})
      QTest::keyRelease(window_->windowHandle(), key, Qt::NoModifier);
    EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
  }

  // A clip of `seconds`: a loud half second, then a quiet tone at a quarter of
  // its level (so the waveform leaves the track's edges free).
  TAudioClip* MakeClip(int channels = 1, double seconds = 6, const std::string& name = "take") {
    auto samples = Sine(kRate, channels, seconds, 440, 0.5);
    const size_t loud = size_t(kRate / 2) * size_t(channels);
    for (size_t i = loud; i < samples.size(); ++i) samples[i] = std::int16_t(samples[i] / 4);
    const auto file = (folder_ / (name + std::to_string(clips_.size()) + ".wav")).string();
    EXPECT_TRUE(audio::WriteAudioFile(file, audio::AudioFileFormat::Wav, kRate, channels, samples));
    auto clip = std::make_unique<TAudioClip>();
    clip->FindPath("filename")->SetText(file);
    clips_.push_back(std::move(clip));
    return clips_.back().get();
  }
  // Shows the clip in the editor and the window on screen (offscreen).
  TAudioClip* ShowClip(bool simple, int channels = 1, double seconds = 6) {
    editor_->SetSimpleMode(simple);
    TAudioClip* clip = MakeClip(channels, seconds);
    editor_->SetClip(clip);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    Grab();
    return clip;
  }
  // Shows a video clip of an empty "film.mp4" in simple mode, played by Player.
  TAudioClip* ShowVideo(TClipVideoPlayer& player) {
    const auto file = (folder_ / "film.mp4").string();
    EXPECT_TRUE(QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly));
    TAudioClip* video = MakeClip();
    video->FindPath("filename")->SetText(file);
    video->SetVideoPlayer(&player);
    editor_->SetSimpleMode(true);
    editor_->SetClip(video);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return video;
  }
  // Paints the editor as it stands (twice: the first paint may fit the height).
  QImage Grab() {
    editor_->grab();
    return editor_->grab().toImage();
  }
  // One tick of the editor's timer, given now rather than after its interval.
  // A stopped timer gives none, as it would not fire either.
  void FireTimer() {
    auto* timer = editor_->findChild<QTimer*>(QStringLiteral("Timer"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr);
    if (!timer->isActive()) return;
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
  }
  QPoint TrackPoint(int track, std::int64_t position, bool upper) {
    const TEdges& r = track == 0 ? editor_->OverviewRect() : editor_->ZoomTrackRect();
    TAudioClip* clip = editor_->GetClip();
    const auto& table = track == 0 ? clip->GetOverview() : clip->GetZoomTrack();
    const std::int64_t span = std::max<std::int64_t>(table.end - table.start, 1);
    const int x = r.left + int((position - table.start) * r.Width() / span);
    return {x, upper ? r.top + 10 : r.bottom - 10};
  }
  QPoint Centre(int action) {
    const TEdges& r = editor_->Action(action)->Rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(int action, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseMove(editor_, Centre(action));
    QTest::mouseClick(editor_, Qt::LeftButton, modifiers, Centre(action));
  }

  struct Note {
    std::int64_t value, code;
    bool operator==(const Note&) const = default;
  };

  std::filesystem::path folder_;
  QPoint pointer_;
  std::unique_ptr<QWidget> window_;
  TBassClipEditor* editor_ = nullptr;
  std::vector<std::unique_ptr<TAudioClip>> clips_;
  std::vector<Note> notes_;
};

}  // namespace orv::test
