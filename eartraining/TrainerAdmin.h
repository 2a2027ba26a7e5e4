#pragma once

// What a trainer asks of the course administrator that hosts it: the local
// data document that keeps its mode, options and presets; the course code
// whose page book holds its guidelines; the volumes of the course's channel
// kinds; the head and the course pages its own pages are made of; and the
// learner's Yes or No before a step that changes the history. The page layer
// implements it over the course's administrator and hands it to each trainer
// (TEnvelopeTrainer::Admin) when the course's module starts.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class TXmlDataFile;

// Channel kinds asked of GetChannelVolume.
inline constexpr int64_t kBoluNoteChannels = 1101;
inline constexpr int64_t kBoluChordChannels = 1102;

class TTrainerAdmin {
 public:
  virtual ~TTrainerAdmin() = default;

  // The local data document; nil when there is none.
  virtual TXmlDataFile* GetDataFile() = 0;
  virtual std::string GetCourseCode() = 0;
  // The volume (0..127) of a channel kind.
  virtual int64_t GetChannelVolume(int channel) = 0;
  // The head a page begins with, through "<body>".
  virtual std::string HtmlPageHead() = 0;
  // Appends the HTML of the page Page of the page book Book.
  virtual void RenderPageState(const std::string& book, const std::string& page,
                               std::vector<std::string>& lines, int flags) = 0;
  // Asks Question; true when the learner answers Yes.
  virtual bool ConfirmYesNo(const std::string& question) = 0;
};

}  // namespace orv
