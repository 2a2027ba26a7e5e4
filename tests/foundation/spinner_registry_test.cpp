#include "foundation/SpinnerRegistry.h"

#include <gtest/gtest.h>

#include <QObject>
#include <stdexcept>
#include <vector>

namespace orv {
namespace {

TEST(SpinnerRegistry, ListsSpinnersAndCallsAssignedHooks) {
  QObject first;
  QObject second;
  QObject replacement;
  RegisterSpinner(&first);
  RegisterSpinner(&second);
  EXPECT_EQ(RegisteredSpinnerCount(), 2);
  EXPECT_EQ(NotifySpinnerChange(&first), &first);  // no hook: the spinner itself

  std::vector<QObject*> removed;
  SpinnerChangeHook = [&](QObject*) { return &replacement; };
  SpinnerRemovedHook = [&](QObject* spinner) {
    removed.push_back(spinner);
    throw std::runtime_error("hook failure is swallowed");
  };
  EXPECT_EQ(NotifySpinnerChange(&first), &replacement);
  UnregisterSpinner(&first);
  UnregisterSpinner(&first);  // not listed any more: only the hook runs
  UnregisterSpinner(&second);
  EXPECT_EQ(RegisteredSpinnerCount(), 0);
  EXPECT_EQ(removed, (std::vector<QObject*>{&first, &first, &second}));

  SpinnerChangeHook = nullptr;
  SpinnerRemovedHook = nullptr;
}

}  // namespace
}  // namespace orv
