#pragma once

// What the ear trainer uses of its dated training history: the lines held in
// memory ("key=value", oldest first, the key a compact date code), writing a
// line, the activity record, the value store, the reset protocol and the
// line readers. The course history implements it over the foundation's
// dated histories; tests use an in-memory one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

class TDailyStats;

class TTrainerHistory {
 public:
  virtual ~TTrainerHistory() = default;

  virtual int GetLineCount() const = 0;
  // The line at Index, oldest first; empty out of range.
  virtual std::string GetLine(int index) const = 0;
  // Appends "<date code>=" + Text; FlushNow writes the file at once.
  virtual bool AddEntry(std::string_view text, bool notify, bool flushNow) = 0;
  virtual bool LogActivity(std::string_view name, int seconds, bool flushNow) = 0;
  // Months (one letter + YYYYMM) holding days (one letter + DD) with "sec".
  virtual std::unique_ptr<TXMLNode> GetActivity(std::string_view name) = 0;
  // Clears the lines in memory and reads the history's files again.
  virtual void Reload(std::string_view subName) = 0;
  virtual bool HasFolder() const = 0;
  // A reset was written and is not applied yet.
  virtual bool IsResetRequested() const = 0;
  // Writes the reset entry "E_reset"; readers stop there while it is pending.
  virtual bool RequestReset() = 0;
  // Undoes a pending reset and reads the files again; false without one.
  virtual bool ApplyReset() = 0;

  // The daily statistics kept with the history; nil when it keeps none.
  virtual TDailyStats* GetDailyStats() { return nullptr; }

  // The value store.
  virtual std::string GetString(std::string_view name) = 0;
  virtual void SetString(std::string_view name, std::string_view value) = 0;

  // The text after the marker Tag in the value part of Line, up to the next
  // capital letter; empty when the marker is missing.
  std::string GetLineField(std::string_view line, char tag) const {
    return orv::GetLineField(line, tag);
  }
  // The line's key as a date-time; 0 when it cannot be read.
  double GetLineDate(std::string_view line) const { return orv::GetLineDate(line); }
};

}  // namespace orv
