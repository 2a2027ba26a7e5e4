/*
 * Gives scripts typed access to the XML tree behind Values. The constructor fills a table that
 * pairs each script declaration with the member to run; the setters of every type end in SetS, so
 * all values are stored as text. While Values is null, reads give an empty or zero value and
 * writes are dropped.
 */
#include "shell/ScriptEngine.h"

#include <array>
#include <charconv>

#include "foundation/xml/XmlNode.h"

namespace orv {

TScriptEngine* ScriptEngine = nullptr;

TScriptEngine::TScriptEngine(QObject* owner) : QObject(owner) {
  RegisterHostRoutines();
  // The engine made last becomes the global one; the destructor clears the pointer only if it
  // still refers to itself, so an older engine can go without disturbing a newer one.
  ScriptEngine = this;
}

TScriptEngine::~TScriptEngine() {
  if (ScriptEngine == this) ScriptEngine = nullptr;
}

void TScriptEngine::RegisterHostRoutines() {
  using E = TScriptEngine;
  // Each declaration must agree with its member in parameters and result: int64 with int64_t,
  // extended with double.
  host_routines_ = {
      {"function GetS(const AName: string): string;", &E::GetS},
      {"procedure SetS(const AName, AValue: string);", &E::SetS},
      {"function GetI(const AName: string): int64;", &E::GetI},
      {"procedure SetI(const AName: string; AValue: int64);", &E::SetI},
      {"function GetB(const AName: string): boolean;", &E::GetB},
      {"procedure SetB(const AName: string; AValue: boolean);", &E::SetB},
      {"function GetR(const AName: string): extended;", &E::GetR},
      {"procedure SetR(const AName: string; AValue: extended);", &E::SetR},
      {"procedure SetResult(const s: string);", static_cast<TSetResultS>(&E::SetResult)},
      {"procedure SetResultI(const i: int64);", &E::SetResultI},
      {"procedure SetResultB(const b: boolean);", &E::SetResultB},
      {"procedure SetResultR(const r: extended);", &E::SetResultR},
  };
}

std::string TScriptEngine::GetS(const std::string& name) {
  return Values != nullptr ? Values->GetPathText(name) : std::string();
}

void TScriptEngine::SetS(const std::string& name, const std::string& value) {
  if (Values == nullptr) return;
  if (TXMLNode* node = Values->FindNode(name, true)) node->SetText(value);
}

int64_t TScriptEngine::GetI(const std::string& name) {
  const std::string text = GetS(name);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in range: "12" gives 12, while "12a", " 12" and "" give 0.
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

void TScriptEngine::SetI(const std::string& name, int64_t value) {
  SetS(name, std::to_string(value));
}

bool TScriptEngine::GetB(const std::string& name) {
  return Values != nullptr && Values->GetPathBool(name, false);
}

void TScriptEngine::SetB(const std::string& name, bool value) {
  SetS(name, value ? "1" : "0");
}

double TScriptEngine::GetR(const std::string& name) {
  const std::string text = GetS(name);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Unlike GetI, this accepts trailing text: "1.5kg" gives 1.5.
  return error == std::errc() ? value : 0;
}

void TScriptEngine::SetR(const std::string& name, double value) {
  // Room for the longest fixed form: a sign, 309 digits, the point and 12 decimals make 323
  // characters.
  std::array<char, 400> buffer{};
  // Does not depend on the locale, so the decimal mark is a point, as GetR expects: 0.5 is stored
  // as "0.500000000000".
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, 12);
  SetS(name, error == std::errc() ? std::string(buffer.data(), end) : std::string("0"));
}

void TScriptEngine::SetResult(const std::string& s) {
  // The result is an ordinary value named "result", so a later SetS to that name replaces it.
  SetS("result", s);
}

void TScriptEngine::SetResultI(int64_t i) {
  SetI("result", i);
}

void TScriptEngine::SetResultB(bool b) {
  SetB("result", b);
}

void TScriptEngine::SetResultR(double r) {
  SetR("result", r);
}

}  // namespace orv
