#pragma once

#include <string>
#include <vector>

namespace orv {

// The button and toggle styles of course pages: one style text per process,
// built by BuildButtonStyles and copied into every page.

// The style text; nullptr until the first rule is written.
const std::vector<std::string>* ButtonStyleText();
// Builds the style text once; later calls only add the "/*cssbuttons*/" line
// when it is missing.
void BuildButtonStyles();
// Frees the style text; the next rule written or build starts a new one.
void FreeButtonStyles();
// Closes the open rule and appends the whole style text as one line.
void AddButtonStylesCss(std::vector<std::string>& lines);

// The rule writer over the style text.
void CssBeginRule(const std::string& selector);
void CssCloseRule();
// Sets (or with an empty value removes) a declaration of the open rule.
void CssSet(const std::string& name, const std::string& value);
// A new open rule holding the declarations of FromSelector's rule; nothing
// when that rule does not exist.
void CssCopyRule(const std::string& new_selector, const std::string& from_selector);
// Each value only when given; colours are normalised (NormalizeCssColor).
void CssColors(const std::string& fore, const std::string& back, const std::string& border);
void CssBorder(const std::string& width, const std::string& style, const std::string& color);
void CssFontWeight(int weight);
// "C" -> "#CCCCCC", "80" -> "#808080", "4CC417" -> "#4CC417"; anything else
// unchanged.
std::string NormalizeCssColor(const std::string& value);

// The shapes of a button rule.
void CssShapeWide();
void CssShapeRounded();
void CssShapeSquare();
void ButtonClass(const std::string& name);
void StdButton(const std::string& name);
void MenuButton(const std::string& name);

}  // namespace orv
