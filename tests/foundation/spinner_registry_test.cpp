#include "foundation/SpinnerRegistry.h"

#include <gtest/gtest.h>

#include <QObject>
#include <stdexcept>
#include <vector>

namespace orv {
namespace {

// Records what the registry reports; registration and removal reports fail,
// which the registry must swallow.
class FailingSpinnerListener : public ISpinnerListener {
 public:
  explicit FailingSpinnerListener(QObject* replacement) : replacement_(replacement) {}
  void SpinnerRegistered(QObject* spinner) override {
    registered.push_back(spinner);
    throw std::runtime_error("registration failure is swallowed");
  }
  QObject* SpinnerChanged(QObject*) override { return replacement_; }
  void SpinnerRemoved(QObject* spinner) override {
    removed.push_back(spinner);
    throw std::runtime_error("removal failure is swallowed");
  }
  std::vector<QObject*> registered;
  std::vector<QObject*> removed;

 private:
  QObject* replacement_;
};

// Sets a listener for one scope and takes it away again.
struct ScopedSpinnerListener {
  explicit ScopedSpinnerListener(ISpinnerListener* listener) { SetSpinnerListener(listener); }
  ~ScopedSpinnerListener() { SetSpinnerListener(nullptr); }
};

TEST(SpinnerRegistry, ListsSpinnersAndTellsTheListener) {
  QObject first;
  QObject second;
  QObject replacement;
  RegisterSpinner(&first);
  RegisterSpinner(&second);
  EXPECT_EQ(RegisteredSpinnerCount(), 2);
  EXPECT_EQ(NotifySpinnerChange(&first), &first);  // no listener: the spinner itself

  FailingSpinnerListener listener(&replacement);
  {
    ScopedSpinnerListener listening(&listener);
    EXPECT_EQ(NotifySpinnerChange(&first), &replacement);
    UnregisterSpinner(&first);
    UnregisterSpinner(&first);  // not listed any more: only the listener hears it
    UnregisterSpinner(&second);
    EXPECT_EQ(RegisteredSpinnerCount(), 0);
    EXPECT_EQ(listener.removed, (std::vector<QObject*>{&first, &first, &second}));

    RegisterSpinner(&first);  // listed although the listener fails
    EXPECT_EQ(listener.registered, std::vector<QObject*>{&first});
    EXPECT_EQ(RegisteredSpinnerCount(), 1);
  }
  UnregisterSpinner(&first);
  EXPECT_EQ(RegisteredSpinnerCount(), 0);
  EXPECT_EQ(listener.removed.size(), 3u);  // no listener any more
}

}  // namespace
}  // namespace orv
