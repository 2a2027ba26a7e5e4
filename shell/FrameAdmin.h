#pragma once

#include <QObject>
#include <string>
#include <vector>

namespace orv {

// What a page frame needs of its course administrator. The course
// administrators derive from it and are created as children of their frame.
class TFrameAdmin : public QObject {
 public:
  using QObject::QObject;

  // Appends the lines of the current page.
  virtual void BuildPage(std::vector<std::string>& lines) = 0;
  // True when the administrator handled the link.
  virtual bool HandleLink(const std::string& link) = 0;
  // The course code that names the course's page book.
  virtual std::string CourseCode() const = 0;
  virtual int GetCoursePage() const = 0;
  virtual void SetCoursePage(int index) = 0;
  virtual bool IsHeadingPage(int index) const = 0;
};

}  // namespace orv
