/*
 * Checks the script engine's host routines, which store typed values as text below an XML node and
 * read them back, and the table that lists those routines with their declarations. An engine
 * enters itself in the global ScriptEngine pointer while it lives. Its Values pointer is set to a
 * node before the routines are called.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <string>

#include "foundation/xml/XmlNode.h"
#include "shell/ScriptEngine.h"

namespace orv {
namespace {

TEST(ScriptEngineTest, HostRoutinesReadAndWriteTheValuesBelowTheNode) {
  TXMLNode values("values");
  TScriptEngine engine;
  EXPECT_EQ(ScriptEngine, &engine);
  engine.Values = &values;

  // This value needs more than 32 bits, so a narrower integer anywhere on the way would spoil it.
  engine.SetI("big > number", int64_t{1} << 40);
  EXPECT_EQ(engine.GetI("big > number"), int64_t{1} << 40);
  EXPECT_EQ(values.GetPathText("big > number"), "1099511627776");
  engine.SetS("word", "x");
  // Text that is no number reads as 0, just like a missing value.
  EXPECT_EQ(engine.GetI("word"), 0);
  EXPECT_EQ(engine.GetI("missing"), 0);
  EXPECT_EQ(engine.GetS("missing"), "");

  engine.SetB("flag", true);
  EXPECT_EQ(values.GetPathText("flag"), "1");
  EXPECT_TRUE(engine.GetB("flag"));
  engine.SetB("flag", false);
  EXPECT_EQ(values.GetPathText("flag"), "0");
  EXPECT_FALSE(engine.GetB("missing"));

  // Fixed-point with "." whatever the locale says.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  engine.SetR("ratio", 0.5);
  EXPECT_EQ(values.GetPathText("ratio"), "0.500000000000");
  EXPECT_DOUBLE_EQ(engine.GetR("ratio"), 0.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(engine.GetR("missing"), 0);

  engine.SetResult("ok");
  EXPECT_EQ(values.GetPathText("result"), "ok");
  engine.SetResultI(-7);
  EXPECT_EQ(values.GetPathText("result"), "-7");
  engine.SetResultB(true);
  EXPECT_EQ(values.GetPathText("result"), "1");
  engine.SetResultR(2.25);
  EXPECT_EQ(values.GetPathText("result"), "2.250000000000");
}

TEST(ScriptEngineTest, TheHostTableHoldsTheTwelveDeclarations) {
  TScriptEngine engine;
  ASSERT_EQ(engine.HostRoutines().size(), 12u);
  EXPECT_EQ(engine.HostRoutines()[0].Declaration, "function GetS(const AName: string): string;");
  EXPECT_EQ(engine.HostRoutines()[3].Declaration,
            "procedure SetI(const AName: string; AValue: int64);");
  EXPECT_EQ(engine.HostRoutines()[11].Declaration, "procedure SetResultR(const r: extended);");
  // Each declaration calls its own member.
  TXMLNode values("values");
  engine.Values = &values;
  // std::get throws if the entry holds another signature, so this also checks that the row's type
  // fits its declaration.
  const auto set_i = std::get<TScriptEngine::TSetI>(engine.HostRoutines()[3].Callable);
  (engine.*set_i)("n", 5);
  const auto get_s = std::get<TScriptEngine::TGetS>(engine.HostRoutines()[0].Callable);
  EXPECT_EQ((engine.*get_s)("n"), "5");
}

TEST(ScriptEngineTest, TheGlobalIsClearedWhenTheEngineGoes) {
  {
    TScriptEngine engine;
    EXPECT_EQ(ScriptEngine, &engine);
  }
  EXPECT_EQ(ScriptEngine, nullptr);
}

}  // namespace
}  // namespace orv
