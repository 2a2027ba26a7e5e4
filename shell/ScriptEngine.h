#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orv {

class TXMLNode;

// The host side of script support: named values below Values that a script
// reads and writes through twelve host routines, and "result". No
// interpreter is linked; RegisterHostRoutines keeps each routine's
// declaration with the member it binds, as an interpreter would register
// them.
class TScriptEngine : public QObject {
 public:
  explicit TScriptEngine(QObject* owner = nullptr);
  ~TScriptEngine() override;
  TScriptEngine(const TScriptEngine&) = delete;
  TScriptEngine& operator=(const TScriptEngine&) = delete;

  // The node holding the named values (not owned); a name is an XML path
  // below it. Whoever runs a script sets it first.
  TXMLNode* Values = nullptr;

  using TGetS = std::string (TScriptEngine::*)(const std::string&);
  using TSetS = void (TScriptEngine::*)(const std::string&, const std::string&);
  using TGetI = int64_t (TScriptEngine::*)(const std::string&);
  using TSetI = void (TScriptEngine::*)(const std::string&, int64_t);
  using TGetB = bool (TScriptEngine::*)(const std::string&);
  using TSetB = void (TScriptEngine::*)(const std::string&, bool);
  using TGetR = double (TScriptEngine::*)(const std::string&);
  using TSetR = void (TScriptEngine::*)(const std::string&, double);
  using TSetResultS = void (TScriptEngine::*)(const std::string&);
  using TSetResultI = void (TScriptEngine::*)(int64_t);
  using TSetResultB = void (TScriptEngine::*)(bool);
  using TSetResultR = void (TScriptEngine::*)(double);
  using THostCallable = std::variant<TGetS, TSetS, TGetI, TSetI, TGetB, TSetB, TGetR, TSetR,
                                     TSetResultS, TSetResultI, TSetResultB, TSetResultR>;
  struct THostRoutine {
    std::string Declaration;
    THostCallable Callable;
  };

  // Fills HostRoutines with the twelve declarations and their members.
  void RegisterHostRoutines();
  const std::vector<THostRoutine>& HostRoutines() const { return host_routines_; }

  // ---- host routines ----
  // The text at Name, empty when missing.
  std::string GetS(const std::string& name);
  // The node at Name, found or created, takes Value as its text.
  void SetS(const std::string& name, const std::string& value);
  // 0 when missing or not a decimal number.
  int64_t GetI(const std::string& name);
  void SetI(const std::string& name, int64_t value);
  // False when missing.
  bool GetB(const std::string& name);
  void SetB(const std::string& name, bool value);
  // Read with "." as the decimal point whatever the locale; 0 when missing.
  double GetR(const std::string& name);
  // Fixed-point with 12 decimals and ".".
  void SetR(const std::string& name, double value);
  void SetResult(const std::string& s);
  void SetResultI(int64_t i);
  void SetResultB(bool b);
  void SetResultR(double r);

 private:
  std::vector<THostRoutine> host_routines_;
};

// The engine the main window made; nil before it and after its close.
extern TScriptEngine* ScriptEngine;

}  // namespace orv
