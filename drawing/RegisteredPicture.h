#pragma once

#include <QByteArray>
#include <utility>

#include "foundation/xml/ObjectRefs.h"

namespace orv {

// Encoded picture bytes that pages name by registry number ("stream=N"). The
// number lives as long as the object; a page that names a freed picture gets
// nothing.
class TRegisteredPicture : public TRefTarget {
 public:
  explicit TRegisteredPicture(QByteArray bytes) : bytes_(std::move(bytes)) {}
  const QByteArray& Bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

}  // namespace orv
