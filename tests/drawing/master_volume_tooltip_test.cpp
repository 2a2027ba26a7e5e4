// The master volume button's tooltip is in the learner's language, also in
// one chosen after the button was made.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QWidget>

#include "drawing/MasterVolume.h"
#include "foundation/AppStrings.h"
#include "foundation/MasterVolumeHook.h"
#include "foundation/ProcessState.h"
#include "foundation/StringData.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

TEST(MasterVolumeTooltip, ReadsInTheLanguageChosenAfterTheButtonWasMade) {
  IsAppStarting(true);
  TXMLNode config("config");
  int output = 70;
  SetLocalConfigHook([&config] { return &config; });
  SetMasterVolumeHook([&output] { return output; }, [&output](int percent) { output = percent; });
  FreeAppStrings();
  RegisterCatalogStrings();
  InitAppStrings(nullptr, {}, "", "en,de,ja", 0);
  {
    // The inner scope destroys the bar and its button before the strings and hooks are taken away.
    QWidget bar;
    bar.resize(600, 36);
    auto* button = new TMasterVolume(&bar);
    EXPECT_EQ(button->toolTip().toStdString(), "Master volume");
    // Two languages in a row show that the button follows each change, not just the first.
    for (const auto& [language, words] :
         {std::pair{"deu", "Gesamtlautstärke"}, std::pair{"jap", "マスター音量"}}) {
      SetLanguage(language);
      QHelpEvent show(QEvent::ToolTip, {5, 5}, button->mapToGlobal(QPoint(5, 5)));
      // The tooltip event is sent by hand, as Qt does when the pointer rests on a widget. The text
      // is checked only afterwards, so the button may refresh it as late as this event.
      QCoreApplication::sendEvent(button, &show);
      EXPECT_EQ(button->toolTip().toStdString(), words) << language;
    }
  }
  FreeAppStrings();
  // The hooks hold references to config and output, so they are cleared before those locals end.
  SetLocalConfigHook({});
  SetMasterVolumeHook({}, {});
}

}  // namespace
}  // namespace orv
