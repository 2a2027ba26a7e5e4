/*
 * Gives a widget tree one font size, bent by a shared table of rules. ApplyFontSizes reads the
 * size from the shell and starts FontSizeWalk, which goes down the tree and sizes each control in
 * the first way that fits: by its own method, by loading a page view again, or through its Qt
 * font. Rules are looked up during the walk, so a rule stored later shows only at the next walk. A
 * removed rule leaves an empty slot in FontSizeRules, which the next new rule takes.
 */
#include "shell/FontSizes.h"

#include <QFont>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <exception>

#include "drawing/DrawGrid.h"
#include "foundation/DebugLog.h"
#include "platform/html/HtmlView.h"
#include "shell/OrvHV.h"
#include "shell/ShellAdmin.h"
#include "shell/Tabs.h"

namespace orv {

std::vector<TFontSizeRule> FontSizeRules;

namespace {

std::string IdentityKey(const QObject* control) {
  return std::to_string(reinterpret_cast<uintptr_t>(control));
}

std::string KeyOf(const QWidget* control, int key_kind) {
  switch (key_kind) {
    case kFontKeyClass:
      return control->metaObject()->className();
    case kFontKeyName:
      return control->objectName().toStdString();
    case kFontKeyIdentity:
      return IdentityKey(control);
    default:
      return "";
  }
}

TFontSizeRule* FindRuleByKey(const std::string& key) {
  for (TFontSizeRule& rule : FontSizeRules) {
    if (!rule.Key.empty() && rule.Key == key) return &rule;
  }
  return nullptr;
}

// A rule keyed by a control's identity must not outlive the control: a new
// control at the same address would inherit it.
void DropIdentityRuleWith(QWidget* control) {
  // The key is captured as text, so the handler does not have to touch the control while it is
  // being destroyed.
  QObject::connect(control, &QObject::destroyed, [key = IdentityKey(control)] {
    for (TFontSizeRule& rule : FontSizeRules) {
      if (rule.KeyKind == kFontKeyIdentity && rule.Key == key) rule = TFontSizeRule();
    }
  });
}

bool SkippedByName(const QWidget* control) {
  const QString name = control->objectName();
  return name.contains("TAtTabs") || name.contains("_noresize");
}

// A page view that is not ours: a new default size and the same document at
// the same place.
void ResizeOtherViewer(HtmlView* viewer, int size) {
  if (viewer->DefFontSize() == size) return;
  viewer->SetDefFontSize(size);
  const std::string source = viewer->DocumentSource();
  if (source.empty()) return;
  // The place is read before the load, so that it can be put back afterwards.
  const int y = viewer->VScrollPos();
  viewer->LoadFromString(source);
  viewer->SetVScrollPos(y);
}

// Qt hands a parent's font down to children that have none of their own: the
// children keep their present size as their own first, so that what the walk
// skips keeps its size.
void PinChildFonts(QWidget* control) {
  for (QObject* child : control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // WA_SetFont marks a widget that already has a font of its own; setting the parent's font
    // leaves its size alone.
    if (widget == nullptr || widget->testAttribute(Qt::WA_SetFont)) continue;
    QFont font = widget->font();
    // Qt answers -1 for the point size of a font given in pixels. Setting the size the font
    // already has looks idle, but it marks the size as the widget's own, which stops inheritance.
    if (font.pointSizeF() > 0) {
      font.setPointSizeF(font.pointSizeF());
    } else {
      font.setPixelSize(font.pixelSize());
    }
    widget->setFont(font);
  }
}

void SetControlFontSize(QWidget* control, int size) {
  PinChildFonts(control);
  QFont font = control->font();
  font.setPointSize(size);
  control->setFont(font);
}

}  // namespace

void SetFontSizeRule(std::string key, QWidget* control, int key_kind,
                     std::function<void(QWidget*)> post, int percent, int delta,
                     std::function<int(int)> compute) {
  if (control == nullptr) return;
  if (key.empty()) key = KeyOf(control, key_kind);
  if (key.empty()) return;
  if (TFontSizeRule* rule = FindRuleByKey(key)) {
    if (percent > 0) {
      rule->KeyKind = key_kind;
      rule->Compute = std::move(compute);
      rule->Post = std::move(post);
      rule->Delta = delta;
      rule->Percent = percent;
    } else {
      *rule = TFontSizeRule();
    }
    return;
  }
  // With Percent, Delta and Compute all unset the new rule is still stored: ComputeRuleSize makes
  // 0 of it, which freezes the control.
  TFontSizeRule fresh{key, key_kind, std::move(compute), std::move(post), delta, percent};
  if (key_kind == kFontKeyIdentity) DropIdentityRuleWith(control);
  for (TFontSizeRule& rule : FontSizeRules) {
    if (rule.Key.empty()) {
      rule = std::move(fresh);
      return;
    }
  }
  FontSizeRules.push_back(std::move(fresh));
}

void AddFontSizeRuleProc(QWidget* control, int key_kind, int percent,
                         std::function<void(QWidget*)> post) {
  SetFontSizeRule("", control, key_kind, std::move(post), percent, 0, nullptr);
}

void AddFontSizeRule(QWidget* control, int key_kind) {
  SetFontSizeRule("", control, key_kind, nullptr, 0, 0, nullptr);
}

// Each rule is compared by its own kind of key. When a class rule and a name rule both fit, the
// one in the earlier slot wins.
const TFontSizeRule* FindFontSizeRule(const QWidget* control) {
  if (control == nullptr) return nullptr;
  for (const TFontSizeRule& rule : FontSizeRules) {
    if (!rule.Key.empty() && rule.Key == KeyOf(control, rule.KeyKind)) return &rule;
  }
  return nullptr;
}

int ComputeRuleSize(const TFontSizeRule& rule, int size) {
  // Delta goes before Percent, and Percent before Compute. Size 10 with Percent 85 gives 850 / 100
  // = 8, rounded down; Percent 100 counts as none.
  if (rule.Delta != 0) return size + rule.Delta;
  if (rule.Percent > 0 && rule.Percent != 100) return size * rule.Percent / 100;
  if (rule.Compute) {
    try {
      return rule.Compute(size);
    } catch (...) {
      return size;
    }
  }
  return 0;
}

int FontSizeWalk(QWidget* control, int size) {
  if (control == nullptr || SkippedByName(control)) return 0;
  int visited = 1;
  if (auto* grid = dynamic_cast<TOrvDrawGrid*>(control)) {
    grid->ApplyFontSize(size);
    return visited;
  }
  if (auto* view = dynamic_cast<TOrvHV*>(control)) {
    try {
      view->ChangeFontSize(size);
    } catch (...) {
      LogError("OrvHv ApplyFontSize");
    }
    return visited;
  }
  if (auto* self_sizing = dynamic_cast<ISizesItself*>(control)) {
    if (self_sizing->SizeItself(size)) return visited;
  }
  const TFontSizeRule* rule = FindFontSizeRule(control);
  const int new_size = rule != nullptr ? ComputeRuleSize(*rule, size) : size;
  // Returning here leaves the children alone too, so a frozen control freezes its whole subtree.
  if (new_size == 0) return visited;
  if (auto* viewer = dynamic_cast<HtmlView*>(control)) {
    ResizeOtherViewer(viewer, new_size);
    return visited;
  }
  // Copied, because a Post run for a child may add a rule and so move the table that the rule
  // pointer points into.
  std::function<void(QWidget*)> post = rule != nullptr ? rule->Post : nullptr;
  SetControlFontSize(control, new_size);
  for (QObject* child : control->children()) {
    // Children start from the parent's new size, so percentages multiply: 80 within 80 turns 20
    // into 16 and then 12.
    if (auto* widget = qobject_cast<QWidget*>(child)) visited += FontSizeWalk(widget, new_size);
  }
  if (post) {
    try {
      post(control);
    } catch (...) {
      LogError("AFS.Post");
    }
  }
  return visited;
}

int ApplyFontSizes(QWidget* root) {
  const int size = ShellAdmin().GetFontSize();
  if (OrvTabs != nullptr) OrvTabs->SetFontSize(size);
  return FontSizeWalk(root, size);
}

int CaptionFloorSize(int size) {
  // Seven tenths keeps a caption readable at every size offered, and never
  // under the smallest size the bars ever drew.
  constexpr int kFloorPercent = 70;
  constexpr int kSmallest = 6;
  // Size 12 gives 840 / 100 = 8; size 8 would give 5 and is lifted to 6.
  return std::max(kSmallest, size * kFloorPercent / 100);
}

}  // namespace orv
