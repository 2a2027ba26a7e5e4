#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "foundation/xml/XmlNode.h"

namespace orv {

class TAppAdmin;

// One item of a course menu. Its values are child elements ("code", "icon",
// "text", "bar_text", "css", "help", "text_id", "help_id"); its sub-items
// are the "menu" elements of its "subs" child.
class TNavigationNode : public TXMLNode {
 public:
  explicit TNavigationNode(std::string_view tag = "menu") : TXMLNode(tag) {}

  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // This item when its code equals Code cut before its first "#", else the
  // first match among the sub-items (depth first), else Default.
  TNavigationNode* FindCode(const std::string& code, TNavigationNode* def);
  TXMLNode* GetSubs(bool create);
  int SubCount() const;
  TNavigationNode* SubItem(int index) const;
  TNavigationNode* ParentItem() const;
  // BarText "*" stands for Text.
  TNavigationNode* AddItem(const std::string& code, const std::string& icon,
                           const std::string& text, const std::string& bar_text);
  TNavigationNode* AddChild(const std::string& code, const std::string& icon,
                            const std::string& text, const std::string& bar_text,
                            const std::string& css, const std::string& help, int text_id,
                            int help_id);
  void SetItem(const std::string& code, const std::string& icon, const std::string& text,
               const std::string& bar_text, const std::string& css, const std::string& help,
               int text_id, int help_id);
  void TranslateTexts();
  std::string Code() const { return GetPathText("code"); }
};

// The menu tree of a course administrator; the current position is the
// administrator's option "menu_path", so it survives restarts.
class TAppNavigation : public QObject {
 public:
  explicit TAppNavigation(QObject* owner);
  ~TAppNavigation() override;

  std::string StartCode = "welcome";
  std::unique_ptr<TNavigationNode> Root;

  void Reset();
  void AddHomeNode(const std::string& bar_text);
  TNavigationNode* GetCurrentNode();
  bool IsAtHome();
  void Changed(bool store_path);
  bool GoBack();
  bool RunCommand(const std::string& command);
  bool ExecuteNavigationLink(const std::string& link);
  void GoToStart(const std::string& code);

 private:
  TAppAdmin* Admin() const;
};

}  // namespace orv
