#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orv {

// What a font-size rule is keyed by.
inline constexpr int kFontKeyClass = 0;     // the control's class name
inline constexpr int kFontKeyName = 1;      // its object name
inline constexpr int kFontKeyIdentity = 2;  // its identity as a decimal number

struct TFontSizeRule {
  std::string Key;  // empty: a free slot
  int KeyKind = kFontKeyClass;
  std::function<int(int size)> Compute;
  // Called after the control and its children were sized.
  std::function<void(QWidget* control)> Post;
  int Delta = 0;
  int Percent = 0;
};

extern std::vector<TFontSizeRule> FontSizeRules;

// A control that sizes its fonts itself: the walk offers it the size and
// leaves it and its children alone when it answers true.
class ISizesItself {
 public:
  virtual ~ISizesItself() = default;
  virtual bool SizeItself(int size) = 0;
};

// Stores, replaces (Percent above 0) or removes (otherwise) the rule of Key;
// an empty Key is made from the control. A rule keyed by identity goes when
// its control is destroyed.
void SetFontSizeRule(std::string key, QWidget* control, int key_kind,
                     std::function<void(QWidget*)> post, int percent, int delta,
                     std::function<int(int)> compute);
void AddFontSizeRuleProc(QWidget* control, int key_kind, int percent,
                         std::function<void(QWidget*)> post);
// The first call freezes the control's size (and its children's), the second
// removes that rule again.
void AddFontSizeRule(QWidget* control, int key_kind);
// The first rule that matches the control, or nullptr.
const TFontSizeRule* FindFontSizeRule(const QWidget* control);
// Size + Delta, Size * Percent div 100, Compute (Size) or 0 (keep the size).
int ComputeRuleSize(const TFontSizeRule& rule, int size);
// Gives root's tree the application font size; answers the controls visited.
int ApplyFontSizes(QWidget* root);
// Gives control and its children size (or what their rules make of it);
// answers the controls visited.
int FontSizeWalk(QWidget* control, int size);
// The smallest size a bar's caption may shrink to so that it fits its button
// at the text size Size: it follows the learner's choice.
int CaptionFloorSize(int size);

}  // namespace orv
