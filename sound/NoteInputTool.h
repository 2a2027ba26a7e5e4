#pragma once

#include <functional>
#include <string>

#include "sound/PitchInput.h"

class QWidget;

namespace orv {

// What a page frame needs of its note-input tool; the pages layer supplies
// the tool itself through the creator below.
class TNoteInputTool {
 public:
  virtual ~TNoteInputTool() = default;
  virtual QWidget* Widget() = 0;
  virtual void StartInput() = 0;
  virtual void StopInput() = 0;
  virtual void StartManual() = 0;
  virtual void StopManual() = 0;
  virtual bool GetAutoStart() = 0;
  virtual void AllowMidi(bool allowed) = 0;
  virtual void SetAllowAudio(bool allowed) = 0;
  // 0 docked at the bottom of a page ... 4 a square in a corner.
  virtual void SetDisplayMode(int mode) = 0;
  // The most height the page has for the tool: its hints are set smaller
  // rather than make it taller. 0 sets no bound.
  virtual void SetMostHeight(int pixels) = 0;
};

// Makes a tool named Name inside Parent whose reports go to Receiver; the
// tool is a child widget of Parent.
using TNoteInputCreator = std::function<TNoteInputTool*(QWidget* parent, const std::string& name,
                                                        TPREventHandler receiver)>;

// Installed by the application when it starts; empty until then, and then
// frames make no tool.
void SetNoteInputCreator(TNoteInputCreator creator);
const TNoteInputCreator& NoteInputCreator();

}  // namespace orv
