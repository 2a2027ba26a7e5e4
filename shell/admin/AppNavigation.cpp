/*
 * Keeps a course's menu as a tree of XML nodes and moves the current position through it. The
 * position is not a pointer but the administrator's menu path, which GetCurrentNode looks up in
 * the tree by code each time. RunCommand, GoBack and GoToStart store a new path first and then
 * have the menu bar repainted. A path may carry a "#" part, which the lookup ignores and
 * RunCommand passes on as the text to load. Without an administrator these steps leave the
 * position unchanged.
 */
#include "shell/admin/AppNavigation.h"

#include "foundation/AppStrings.h"
#include "shell/ButtonCss.h"
#include "shell/ShellAdmin.h"
#include "shell/admin/AppAdmin.h"

namespace orv {

std::unique_ptr<TXMLNode> TNavigationNode::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // Whatever tag is asked for below "subs", the result is a TNavigationNode tagged "menu", the
  // type that SubItem casts to.
  const bool item = tag == "menu" || (parent != nullptr && parent->Tag() == "subs");
  if (item) return std::make_unique<TNavigationNode>("menu");
  return std::make_unique<TXMLNode>(tag);
}

TNavigationNode* TNavigationNode::FindCode(const std::string& code, TNavigationNode* def) {
  // "book#intro" is looked up as "book"; without a "#" find gives npos and the whole code is kept.
  const std::string key = code.substr(0, code.find('#'));
  if (GetPathText("code") == key) return this;
  for (int i = 0; i < SubCount(); ++i)
    if (TNavigationNode* sub = SubItem(i))
      if (TNavigationNode* found = sub->FindCode(key, nullptr)) return found;
  return def;
}

TXMLNode* TNavigationNode::GetSubs(bool create) {
  return FindNode("subs", create);
}

int TNavigationNode::SubCount() const {
  const TXMLNode* subs = const_cast<TNavigationNode*>(this)->FindNode("subs", false);
  return subs != nullptr ? subs->Count() : 0;
}

TNavigationNode* TNavigationNode::SubItem(int index) const {
  const TXMLNode* subs = const_cast<TNavigationNode*>(this)->FindNode("subs", false);
  if (subs == nullptr || index < 0 || index >= subs->Count()) return nullptr;
  return dynamic_cast<TNavigationNode*>(subs->GetChild(index));
}

TNavigationNode* TNavigationNode::ParentItem() const {
  // An item hangs below its parent's "subs" element, so the parent item is two levels up; the root
  // has none and gives nullptr.
  TXMLNode* subs = Parent();
  if (subs == nullptr) return nullptr;
  return dynamic_cast<TNavigationNode*>(subs->Parent());
}

TNavigationNode* TNavigationNode::AddItem(const std::string& code, const std::string& icon,
                                          const std::string& text, const std::string& bar_text) {
  return AddChild(code, icon, text, bar_text == "*" ? text : bar_text, "", "", 0, 0);
}

TNavigationNode* TNavigationNode::AddChild(const std::string& code, const std::string& icon,
                                           const std::string& text, const std::string& bar_text,
                                           const std::string& css, const std::string& help,
                                           int text_id, int help_id) {
  // GetSubs returns a plain TXMLNode, so this is the one-argument AddChild of the base class, not
  // a recursion into this method.
  auto* item = dynamic_cast<TNavigationNode*>(GetSubs(true)->AddChild("menu"));
  if (item != nullptr) item->SetItem(code, icon, text, bar_text, css, help, text_id, help_id);
  return item;
}

void TNavigationNode::SetItem(const std::string& code, const std::string& icon,
                              const std::string& text, const std::string& bar_text,
                              const std::string& css, const std::string& help, int text_id,
                              int help_id) {
  GetSubs(true);
  FindPath("code")->SetText(code);
  FindPath("icon")->SetText(icon);
  FindPath("text")->SetText(text);
  FindPath("bar_text")->SetText(bar_text);
  FindPath("css")->SetText(css);
  FindPath("help")->SetText(help);
  FindPath("text_id")->SetAsInteger(text_id);
  FindPath("help_id")->SetAsInteger(help_id);
  // Comes last because a translation replaces the text set above. With text_id 0, or when the
  // translation is empty, the given text stays.
  TranslateTexts();
}

void TNavigationNode::TranslateTexts() {
  const int id = GetPathInt("text_id", 0);
  if (id > 0) {
    const std::string text = TranslateCtx(id, "");
    if (!text.empty()) FindPath("text")->SetText(text);
  }
  // Runs even when this item has no text_id, so one call on the root covers the whole tree.
  for (int i = 0; i < SubCount(); ++i)
    if (TNavigationNode* sub = SubItem(i)) sub->TranslateTexts();
}

// ---- TAppNavigation ----

TAppNavigation::TAppNavigation(QObject* owner)
    : QObject(owner), Root(std::make_unique<TNavigationNode>("home")) {
  BuildButtonStyles();
  Reset();
}

TAppNavigation::~TAppNavigation() = default;

TAppAdmin* TAppNavigation::Admin() const {
  return TAppAdmin::AdminOfControl(parent());
}

void TAppNavigation::Reset() {
  Root->Clear();
  AddHomeNode("");
}

void TAppNavigation::AddHomeNode(const std::string& bar_text) {
  Root->SetItem("home", "home", "Home", bar_text, "", "", 0, 0);
}

TNavigationNode* TAppNavigation::GetCurrentNode() {
  TAppAdmin* admin = Admin();
  if (admin == nullptr) return nullptr;
  return Root->FindCode(admin->GetMenuPath(), nullptr);
}

bool TAppNavigation::IsAtHome() {
  return Root && GetCurrentNode() == Root.get();
}

void TAppNavigation::Changed(bool store_path) {
  TAppAdmin* admin = Admin();
  if (admin == nullptr) return;
  if (store_path)
    if (TNavigationNode* node = GetCurrentNode()) admin->SetMenuPath(node->Code());
  admin->RepaintMenuBar(this);
}

bool TAppNavigation::GoBack() {
  TAppAdmin* admin = Admin();
  TNavigationNode* node = GetCurrentNode();
  if (admin == nullptr || node == nullptr || node == Root.get()) return false;
  TNavigationNode* parent = node->ParentItem();
  if (parent == nullptr) return false;
  admin->SetMenuPath(parent->Code());
  // The new path is already stored, so only the repaint is wanted.
  Changed(false);
  return true;
}

bool TAppNavigation::RunCommand(const std::string& command) {
  // "exit" and "back" are taken before the tree is searched, so an item with such a code can't be
  // reached here. Both count as handled, "back" even when there is nowhere to go.
  if (command == "exit") return true;
  if (command == "back") {
    GoBack();
    return true;
  }
  if (Root->FindCode(command, nullptr) == nullptr) return false;
  TAppAdmin* admin = Admin();
  if (admin == nullptr) return true;
  const size_t hash = command.find('#');
  // Repeating the current path does nothing, except with a "#": then the text after it is loaded
  // again, "intro" for "book#intro".
  if (command != admin->GetMenuPath() || hash != std::string::npos) {
    admin->SetMenuPath(command);
    admin->RepaintMenuBar(this);
    if (hash != std::string::npos) admin->LoadViewerText(command.substr(hash + 1));
  }
  return true;
}

bool TAppNavigation::ExecuteNavigationLink(const std::string& link) {
  static const std::string kPrefix = "navigation:";
  if (link.rfind(kPrefix, 0) != 0) return false;
  return RunCommand(link.substr(kPrefix.size()));
}

void TAppNavigation::GoToStart(const std::string& code) {
  TAppAdmin* admin = Admin();
  if (admin == nullptr) return;
  // A given code replaces StartCode for later calls too.
  if (!code.empty()) StartCode = code;
  IShellAdmin& shell_admin = ShellAdmin();
  // The language page comes first only while no language is chosen and at least two are offered;
  // otherwise the stored path is resumed.
  std::string target = shell_admin.IsLanguageChosen() || shell_admin.GetLanguageCount() < 2
                           ? admin->GetMenuPath()
                           : std::string("languages");
  // A target that is not in the tree gives way to StartCode, and that to "home". If "languages" is
  // missing, the stored path is therefore not tried.
  if (Root->FindCode(target, nullptr) == nullptr) target.clear();
  if (target.empty() && Root->FindCode(StartCode, nullptr) != nullptr) target = StartCode;
  if (target.empty()) target = "home";
  admin->SetMenuPath(target);
  Changed(false);
}

}  // namespace orv
