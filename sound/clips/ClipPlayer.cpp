/*
 * Keeps a set of audio clips keyed by note and variant and plays them on request. Adding a file
 * puts an empty clip in the list and queues the file for a worker thread. The first lookup of that
 * clip collects the decoded audio, waits for it or decodes it on the spot, and so only the calling
 * thread touches the clips. The worker and the callers share nothing but the job map, which is
 * guarded by one mutex.
 */
#include "sound/clips/ClipPlayer.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/Files.h"
#include "foundation/FolderListing.h"

namespace orv {

namespace {

// AddSample refuses notes below this. That also drops files for which NoteFromFileName found no
// note and returned 0.
constexpr int kLowestNote = 10;

// Semitones above C. Only capital letters count, and -1 marks anything else.
int PitchClass(char letter) {
  switch (letter) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return -1;
  }
}

}  // namespace

// Decodes the added files one after the other on a worker thread. A file the
// GUI thread asks for first is decoded by the GUI thread instead; one the
// worker is decoding is waited for.
class TClipPlayer::Decoder {
 public:
  Decoder() = default;
  ~Decoder() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so the worker cannot miss it between testing its condition and going
      // to sleep. A decode in progress sees the flag through its progress callback, and join waits
      // until the worker has returned.
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void Add(const std::string& key, const std::string& file) {
    {
      std::lock_guard lock(mutex_);
      jobs_[key].file = file;
      // The thread starts with the first job, so a player without samples never has one.
      if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  // The decoded file of key, nothing when the key has no job; decodes it here
  // when the worker has not started on it.
  std::optional<TDecodedMedia> Take(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) return std::nullopt;
    if (it->second.state == State::Waiting) {
      // Copied because erasing the job destroys the string. Once the job is gone the worker cannot
      // pick the same file, and the lock is released so it can go on with others meanwhile.
      const std::string file = it->second.file;
      jobs_.erase(it);
      lock.unlock();
      return DecodeMediaFile(file);
    }
    // The iterator stays valid during the wait, since inserting into or erasing other entries of a
    // std::map does not disturb it.
    done_.wait(lock, [&] { return it->second.state == State::Done; });
    TDecodedMedia media = std::move(it->second.media);
    jobs_.erase(it);
    return media;
  }

  int Pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& job) {
      return job.second.state != State::Done;
    }));
  }

  void Clear() {
    std::unique_lock lock(mutex_);
    // A file the worker is decoding stays until it is done; the rest go.
    std::erase_if(jobs_, [](const auto& job) { return job.second.state != State::Decoding; });
    // Run holds an iterator to the job it is decoding, so that entry must not be erased before the
    // worker has stored its result. The thread itself stays alive for later calls of Add.
    done_.wait(lock, [&] {
      return std::none_of(jobs_.begin(), jobs_.end(),
                          [](const auto& job) { return job.second.state == State::Decoding; });
    });
    jobs_.clear();
  }

 private:
  enum class State { Waiting, Decoding, Done };
  struct Job {
    std::string file;
    State state = State::Waiting;
    TDecodedMedia media;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || NextWaiting() != jobs_.end(); });
      if (stopping_) return;
      auto it = NextWaiting();
      // Marked while the lock is still held: from here on Take waits for this job instead of
      // decoding it a second time, and Clear leaves the entry in place.
      it->second.state = State::Decoding;
      const std::string file = it->second.file;
      // Decoding runs without the lock, so the other thread can add, count and take jobs in the
      // meantime.
      lock.unlock();
      TDecodedMedia media = DecodeMediaFile(file, [this](double) { return !Stopping(); });
      lock.lock();
      it->second.media = std::move(media);
      it->second.state = State::Done;
      done_.notify_all();
    }
  }

  std::map<std::string, Job>::iterator NextWaiting() {
    // Must be called with the mutex held. The map is ordered by key as text and not by time of
    // adding, so "M100_1" is picked before "M60_1".
    return std::find_if(jobs_.begin(), jobs_.end(),
                        [](const auto& job) { return job.second.state == State::Waiting; });
  }

  bool Stopping() {
    // Takes the mutex itself and must not be called while it is held, as std::mutex is not
    // recursive. The progress callback runs while Run has it unlocked.
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::map<std::string, Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

TClipPlayer::TClipPlayer() : decoder_(std::make_unique<Decoder>()) {}

TClipPlayer::~TClipPlayer() {
  // The decoder goes first and is told to stop. Clear then finds no decoder, whereas calling it
  // first would wait for the running file to be decoded.
  decoder_.reset();
  Clear();
}

std::string TClipPlayer::GetClipKey(int note, int variant) {
  return "M" + std::to_string(note) + "_" + std::to_string(variant);
}

TAudioClip* TClipPlayer::FindClip(const std::string& key) const {
  if (!list_) return nullptr;
  for (int i = 0; i < list_->Count(); ++i) {
    if (list_->GetChild(i)->Tag() == key) return list_->GetClip(i);
  }
  return nullptr;
}

TAudioClip* TClipPlayer::GetClip(int note, int variant) const {
  const std::string key = GetClipKey(note, variant);
  TAudioClip* clip = FindClip(key);
  if (clip == nullptr || !decoder_) return clip;
  // The first request for a clip may block here until its file is decoded. Take removes the job,
  // so later calls return the clip directly. A file that failed to decode leaves the clip empty
  // and is not tried again.
  if (std::optional<TDecodedMedia> media = decoder_->Take(key)) {
    clip->TakeDecodedMedia(std::move(*media));
    clip->SetVolume(volume_);
  }
  return clip;
}

int TClipPlayer::PendingCount() const {
  return decoder_ ? decoder_->Pending() : 0;
}

int TClipPlayer::GetCount() const {
  return list_ ? list_->Count() : 0;
}

void TClipPlayer::AddSample(int note, int variant, const std::string& fileName) {
  if (note < kLowestNote || !FileExistsW(fileName)) return;
  if (!list_) list_ = std::make_unique<TClipList>("clips");
  const std::string key = GetClipKey(note, variant);
  // The first file for a note and variant wins, and later ones are ignored.
  if (FindClip(key) != nullptr) return;
  auto clip = std::make_unique<TAudioClip>(key);
  clip->SetVolume(volume_);
  list_->InsertNode(std::move(clip), -1);
  // Queued after the clip is in the list, under the same key, so GetClip can match the two. The
  // clip has no sound until then.
  decoder_->Add(key, fileName);
}

void TClipPlayer::LoadFolder(const std::string& folder, std::string_view fileMask, int variant) {
  if (!DirectoryExistsW(folder)) {
    Log("Samples dir not found: " + folder);
    return;
  }
  // The difference counts the clips really added, without files that have no note or repeat a key.
  // Their decoding may still be going on when the message is logged.
  const int before = GetCount();
  for (const std::string& path : ListFolder(folder, "", fileMask, 0, kListSorted))
    AddSample(NoteFromFileName(path), variant, path);
  Log(std::to_string(GetCount() - before) + " samples loaded from dir: " + folder);
}

void TClipPlayer::PlaySample(int note, int variant, int volume) {
  TAudioClip* clip = GetClip(note, variant);
  if (clip == nullptr) return;
  const std::string key = GetClipKey(note, variant);
  // A volume of 0 or less silences a note that is still sounding instead of starting it again.
  if (volume <= 0) {
    clip->Stop();
    Log("Silence clip " + key);
    return;
  }
  // Applies to this clip alone. The player's volume_ is unchanged, and the next SetVolume
  // overrides this value.
  clip->SetVolume(volume);
  clip->Play(kPlayWhole, true, 0);
  Log("Play (Vol=" + std::to_string(volume) + ") clip " + key);
}

void TClipPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (!list_) return;
  for (int i = 0; i < list_->Count(); ++i) {
    if (TAudioClip* clip = list_->GetClip(i)) clip->SetVolume(volume_);
  }
}

void TClipPlayer::Clear() {
  // Pending jobs are dropped before the clips they belong to. This can block while the worker
  // finishes its current file.
  if (decoder_) decoder_->Clear();
  list_.reset();
}

void TClipPlayer::Log(const std::string& text) const {
  if (OnLog) OnLog(text);
}

int TClipPlayer::NoteFromFileName(std::string_view fileName) {
  std::string name = ExtractFileNameW(fileName);
  name.resize(name.size() - ExtractFileExtW(name).size());
  // Only the first run of digits counts: "Piano_60.wav" gives 60, but "Set2_60.wav" is read with
  // the number 2.
  const size_t first = name.find_first_of("0123456789");
  if (first == std::string::npos) return 0;
  const size_t last = name.find_first_not_of("0123456789", first);
  const std::string digits = name.substr(first, last == std::string::npos ? last : last - first);
  // Longer runs than any note are no note.
  if (digits.size() > 9) return 0;
  // At most nine digits are left here, which always fit an int.
  const int number = std::stoi(digits);
  // Numbers above 10 are taken as the note itself. Smaller ones are octaves and need a note letter
  // in front of them.
  if (number > 10) return number;
  std::string_view prefix(name.data(), first);
  int accidental = 0;
  // An accidental needs a letter before it, hence the two characters. In "Bb3" the small b lowers
  // the B by one semitone.
  if (prefix.size() >= 2 && (prefix.back() == '#' || prefix.back() == 'b')) {
    accidental = prefix.back() == '#' ? 1 : -1;
    prefix.remove_suffix(1);
  }
  if (prefix.empty()) return 0;
  const int pitchClass = PitchClass(prefix.back());
  if (pitchClass < 0) return 0;
  // "C#4" gives 4 * 12 + 0 + 1 + 12 = 61, and "Bb3" gives 36 + 11 - 1 + 12 = 58.
  return number * 12 + pitchClass + accidental + 12;
}

}  // namespace orv
