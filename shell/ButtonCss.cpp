/*
 * Writes CSS as a list of lines held in one process-wide vector, where the text itself is the only
 * state: whether a rule is open is read from its last non-empty line. CssBeginRule or CssCopyRule
 * opens a rule, CssSet and the helpers built on it change declarations of that last rule, and the
 * next begin or copy closes it. BuildButtonStyles drives these to write the standard buttons, then
 * appends fixed blocks of finished lines. AddButtonStylesCss joins everything into one string for
 * a page. Nothing here locks, so calls must not overlap between threads.
 */
#include "shell/ButtonCss.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace orv {

namespace {

// Null and an empty vector differ: null means that no style text was started, which is what
// BuildButtonStyles tests before it builds.
std::unique_ptr<std::vector<std::string>>& StyleHolder() {
  static std::unique_ptr<std::vector<std::string>> text;
  return text;
}

// Creates the text on first use. Code that only asks a question must go to StyleHolder instead, or
// the question itself would start a text and BuildButtonStyles would then take it for built.
std::vector<std::string>& Lines() {
  auto& holder = StyleHolder();
  if (!holder) holder = std::make_unique<std::vector<std::string>>();
  return *holder;
}

// The pointer leads into the vector and holds only until the next line is added or removed.
const std::string* LastNonEmpty() {
  const auto& holder = StyleHolder();
  if (!holder) return nullptr;
  for (auto it = holder->rbegin(); it != holder->rend(); ++it) {
    if (!it->empty()) return &*it;
  }
  return nullptr;
}

// Blank lines are skipped, and only a line that is exactly "}" counts as the end of a rule. No
// text at all means no open rule.
bool RuleOpen() {
  const std::string* last = LastNonEmpty();
  return last != nullptr && *last != "}";
}

// Appends the line as it is, without looking for an earlier declaration of the same name; CssSet
// is the one that replaces.
void Add(const std::string& line) {
  Lines().push_back(line);
}

void AddAll(std::initializer_list<const char*> lines) {
  for (const char* line : lines) Add(line);
}

// Each value replaces the one an earlier shape left in the same rule, so the last shape called
// wins.
void SetShape(const char* padding, const char* margin, const char* radius) {
  if (!RuleOpen()) return;
  CssSet("padding", padding);
  CssSet("margin", margin);
  CssSet("border-radius", radius);
}

// These lines are finished CSS and bypass the rule writer, so the rule before them must already be
// closed. Where a property stands twice, as the background of ":before" does, a browser takes the
// last value it understands.
void AddSquareButtonBlock() {
  AddAll({".button_sq {",
          "  display: inline-block;",
          "    white-space: nowrap;",
          "    background-color: #ccc;",
          "    background-image: linear-gradient(top, #eee, #ccc);",
          "    filter: progid:DXImageTransform.Microsoft.gradient(startColorStr='#eeeeee', "
          "EndColorStr='#cccccc');",
          "    border: 1px solid #777;",
          "    padding: 0 1.5em;",
          "    margin: 0.5em;",
          "    font: bold 1em/2em Arial, Helvetica;",
          "    text-decoration: none;",
          "    color: #333;",
          "    text-shadow: 0 1px 0 rgba(255,255,255,.8);",
          "    border-radius: .2em;",
          "    box-shadow: 0 0 1px 1px rgba(255,255,255,.8) inset, 0 1px 0 rgba(0,0,0,.3);",
          "}",
          ".button_sq:hover {",
          "    background-color: #ddd;",
          "    background-image: linear-gradient(top, #fafafa, #ddd);",
          "    filter: progid:DXImageTransform.Microsoft.gradient(startColorStr='#fafafa', "
          "EndColorStr='#dddddd');",
          "}",
          "",
          ".button_sq:active {",
          "    box-shadow: 0 0 4px 2px rgba(0,0,0,.3) inset;",
          "    position: relative;",
          "    top: 1px;",
          "}",
          "",
          ".button_sq:focus {",
          "    outline: 0;",
          "    background: #fafafa;",
          "}",
          "",
          ".button_sq:before {",
          "    background: #ccc;",
          "    background: rgba(0,0,0,.1);",
          "    float: left;",
          "    width: 1em;",
          "    text-align: center;",
          "    font-size: 1.5em;",
          "    margin: 0 1em 0 -1em;",
          "    padding: 0 .2em;",
          "    box-shadow: 1px 0 0 rgba(0,0,0,.5), 2px 0 0 rgba(255,255,255,.5);",
          "    border-radius: .15em 0 0 .15em;",
          "    pointer-events: none;",
          "}"});
  // One rule per line, put together from three pieces. The doubled backslash leaves one in the
  // CSS, so the first entry becomes .add:before { content: "\271A";} with its padding blanks
  // before the brace.
  struct Icon {
    const char* start;
    const char* escape;
    const char* end;
  };
  static const Icon kIcons[] = {
      {".add:before   ", "\\271A", ";}"}, {".edit:before  ", "\\270E", ";}"},
      {".delete:before", "\\2718", ";}"}, {".save:before  ", "\\2714", "; }"},
      {".email:before ", "\\2709", ";}"}, {".like:before  ", "\\2764", ";}"},
      {".next:before  ", "\\279C", ";}"}, {".star:before  ", "\\2605", ";}"},
      {".spark:before ", "\\2737", ";}"}, {".play:before  ", "\\25B6", "; }"}};
  for (const Icon& icon : kIcons)
    Add(std::string(icon.start) + "{ content: \"" + icon.escape + "\"" + icon.end);
}

// The outer size of a toggle in pixels; the sizes of its inner layers and of the slider are worked
// out from these two.
constexpr int kToggleW = 64;
constexpr int kToggleH = 32;

// Takes the colour's name for the class and its hex digits without "#". At 64 by 32 the corner
// radius is 16, which gives round ends, and the inner layers are 62 by 30, set in by 1px so that a
// thin rim of the outer box shows.
void AddToggleBackground(const std::string& c, const std::string& x) {
  const std::string w = std::to_string(kToggleW);
  const std::string h = std::to_string(kToggleH);
  const std::string half = std::to_string(kToggleH / 2);
  const std::string w2 = std::to_string(kToggleW - 2);
  const std::string h2 = std::to_string(kToggleH - 2);
  Add("  .toggle_bg_" + c + "{");
  Add("    width: " + w + "px;");
  Add("    height: " + h + "px;");
  Add("    background: #fff;");
  Add("    margin: 0px 25px 0px 25px auto;");
  Add("    border-radius: " + half + "px;");
  Add("    position: relative;");
  Add("  }");
  Add("  .toggle_bg_" + c + ":before{");
  Add("    content:\"\";");
  Add("    width: " + w2 + "px; ");
  Add("    height: " + h2 + "px;");
  Add("    border-radius: " + half + "px;");
  Add("    background: #e9d7be;");
  Add("     box-shadow:");
  Add("      inset 0 15px 25px #a5a4a4;");
  Add("    position: relative;");
  Add("    left: 1px;");
  Add("    top: 1px;");
  Add("  }");
  Add("");
  Add("  .toggle_bg_" + c + ":after{");
  Add("    content:\"\";");
  Add("    width: " + w2 + "px;");
  Add("    height: " + h2 + "px;");
  Add("    border-radius: " + half + "px;");
  Add("    background: -webkit-linear-gradient(top, #fe9810 0%,#e75400 61%,#e75400 91%,#ea8810 "
      "100%);");
  // Comes after the gradient and so overrides it: the toggle shows the plain colour passed in.
  Add("    background: #" + x + ";");
  Add("    box-shadow:");
  Add("      inset 0 2px 10px rgba(0, 0, 0, 0.8);");
  Add("    position: absolute;");
  Add("    left: 1px;");
  Add("    top: 1px;");
  Add("    transition: all 1s ease-in-out;");
  Add("  }");
}

// Writes the slider for position n: 1 is left, 2 the middle, and any other value right.
void AddToggleSlider(int n) {
  // Multiplying before dividing keeps the integer result from falling to 0: 64 * 60 / 100 is 38,
  // and 32 * 65 / 100 is 20.
  const int d = kToggleW * 60 / 100;
  const int k = kToggleH * 65 / 100;
  // With a slider 38 wide in a toggle of 64, the three positions are 0, 13 and 26.
  const int left = n == 1 ? 0 : n == 2 ? (kToggleW - d) / 2 : kToggleW - d;
  const std::string name = ".toggle_slider_" + std::to_string(n);
  Add(name + "{");
  Add("  display: inline-block;");
  Add("  width: " + std::to_string(d) + "px;");
  Add("  height: " + std::to_string(kToggleH - 8) + "px;");
  Add("  border-radius: 15px;");
  Add("  background: -webkit-linear-gradient(top, #efeeee 0%,#bcb9b8 100%);");
  Add("  border-top: solid 2px #fafafa;");
  Add("  border-bottom: solid 2px #ada39d;");
  Add("  box-shadow:");
  Add("    1px 3px 5px rgba(0, 0, 0, 0.5),");
  Add("    0 0 3px rgba(0, 0, 0, 0.4);");
  Add("  position: relative;");
  Add("  top: 1px;");
  Add("  left: " + std::to_string(left) + "px;");
  Add("  z-index: 99;");
  Add("}");
  Add(name + ":before{");
  Add("    content: \"\";");
  Add("    width: " + std::to_string(k) + "px;");
  Add("    height: " + std::to_string(k) + "px;");
  Add("    border-radius: 50%;");
  Add("    background: -webkit-linear-gradient(top, #c2c0be 0%,#d6d6d6 100%);");
  Add("    position: absolute;");
  Add(n == 1 ? "    align: left;" : n == 2 ? "    align: center;" : "    align: right;");
  Add("    top: 1px;");
  // Puts the knob near the slider's right end: 38 - 20 - 4 gives 14.
  Add("  left: " + std::to_string(d - k - 4) + "px;");
  Add("  }");
}

void AddToggles() {
  static const char* const kColours[][2] = {
      {"red", "ff9988"},    {"yellow", "ffee22"}, {"green", "44ee40"}, {"white", "eeefff"},
      {"black", "334543"},  {"gray", "606870"},   {"blue", "3345ff"},  {"azure", "85c1e9"},
      {"silver", "f0f1f2"}, {"gold", "f4d03f"},   {"orange", "f39c12"}};
  for (const auto& colour : kColours) AddToggleBackground(colour[0], colour[1]);
  for (int n = 1; n <= 3; ++n) AddToggleSlider(n);
}

}  // namespace

// The pointer shows later changes to the text as well, but it dangles once FreeButtonStyles has
// run.
const std::vector<std::string>* ButtonStyleText() {
  return StyleHolder().get();
}

// Short forms are repeated up to six digits before the hex test. A value that already starts with
// "#", such as "#7eb541", has seven characters and passes through unchanged.
std::string NormalizeCssColor(const std::string& value) {
  std::string v = value;
  if (v.size() == 2) v = v + v + v;
  if (v.size() == 1) v = std::string(6, v[0]);
  if (v.size() == 6 &&
      std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; }))
    return "#" + v;
  return v;
}

void CssCloseRule() {
  const auto& holder = StyleHolder();
  if (holder && holder->size() > 3 && RuleOpen()) Add("}");
}

// The new rule stays open for the CssSet calls that follow; the blank line only separates it from
// earlier rules.
void CssBeginRule(const std::string& selector) {
  CssCloseRule();
  if (Lines().size() > 3) Add("");
  Add(selector + "{");
}

// Does nothing without an open rule. A declaration that is found is replaced in its place, so its
// order among the others stays; a new one goes to the end.
void CssSet(const std::string& name, const std::string& value) {
  if (!RuleOpen()) return;
  std::vector<std::string>& lines = Lines();
  const std::string prefix = name + ":";
  // Walks back from the end and stops at the selector line, so that earlier rules are never
  // touched. Index 0 is left out because it holds the first selector, and the test before the
  // decrement keeps the unsigned index from wrapping.
  for (size_t i = lines.size(); i-- > 1;) {
    const std::string& line = lines[i];
    // The name must start the line, so "color:" does not match "background-color:".
    if (line.compare(0, prefix.size(), prefix) == 0) {
      if (value.empty()) {
        lines.erase(lines.begin() + std::ptrdiff_t(i));
      } else {
        lines[i] = prefix + value + ";";
      }
      return;
    }
    if (!line.empty() && line.back() == '{') break;  // the rule's selector line
  }
  if (!value.empty()) lines.push_back(prefix + value + ";");
}

void CssCopyRule(const std::string& new_selector, const std::string& from_selector) {
  // The rule to copy may be the one still open, as when button_select_off is made from
  // button_select_on; closing it gives the search below its "}".
  CssCloseRule();
  std::vector<std::string>& lines = Lines();
  const auto from = std::find(lines.begin(), lines.end(), from_selector + "{");
  // Here no rule is left open, so CssSet calls that follow a failed copy change nothing.
  if (from == lines.end()) return;
  const auto close = std::find(from, lines.end(), "}");
  if (close == lines.end()) return;
  // Copied out first, because adding lines can move the vector's storage and invalidate the
  // iterators.
  const std::vector<std::string> declarations(from + 1, close);
  Add("");
  Add(new_selector + "{");
  for (const std::string& line : declarations) Add(line);
}

void CssColors(const std::string& fore, const std::string& back, const std::string& border) {
  if (!fore.empty()) CssSet("color", NormalizeCssColor(fore));
  if (!back.empty()) CssSet("background-color", NormalizeCssColor(back));
  if (!border.empty()) CssSet("border-color", NormalizeCssColor(border));
}

// The width is a bare number that gets its unit here: "0.05" becomes "0.05em". An empty style
// keeps the one already set.
void CssBorder(const std::string& width, const std::string& style, const std::string& color) {
  if (!width.empty()) CssSet("border-width", width + "em");
  if (!style.empty()) CssSet("border-style", style);
  if (!color.empty()) CssSet("border-color", NormalizeCssColor(color));
}

void CssFontWeight(int weight) {
  CssSet("font-weight", std::to_string(weight));
}

void CssShapeWide() {
  SetShape("0.3em 0.9em", "0 0.3em 0.3em 0", "2em");
}

void CssShapeRounded() {
  SetShape("0.3em 0.9em", "0 0.3em 0.3em 0", "0.6em");
}

void CssShapeSquare() {
  SetShape("0.3em 0.3em", "0 0.3em 0.3em 0", "0.2em");
}

// Leaves the rule open, so callers refine it by setting the same names again. The base
// text-align:center, for example, becomes left in button_select_on through a later CssSet.
void ButtonClass(const std::string& name) {
  CssBeginRule("a." + name);
  if (!RuleOpen()) return;
  AddAll({"display:inline-block;", "box-sizing: border-box;", "text-decoration:none;",
          "font-family:sans-serif;", "text-align:center;", "transition: all 0.15s;"});
  // Black text and border on "#CCCCCC".
  CssColors("0", "C", "0");
  CssShapeWide();
  CssSet("font-weight", "300");
  CssSet("text-shadow", "0 0.04em 0.04em rgba(0,0,0,0.35)");
}

void StdButton(const std::string& name) {
  ButtonClass(name);
  CssShapeRounded();
  CssBorder("0.05", "solid", "0");
}

void MenuButton(const std::string& name) {
  ButtonClass(name);
  CssShapeSquare();
  CssBorder("0.05", "solid", "0");
  CssSet("font-weight", "550");
  CssSet("width", "80%");
  CssSet("border-width", "0.05");
}

void FreeButtonStyles() {
  StyleHolder().reset();
}

void BuildButtonStyles() {
  // The test is whether a text exists, not who began it: rules written before the first call also
  // count as a built text.
  if (StyleHolder()) {
    std::vector<std::string>& lines = Lines();
    if (std::find(lines.begin(), lines.end(), "/*cssbuttons*/") == lines.end())
      Add("/*cssbuttons*/");
    return;
  }
  StdButton("button_default");
  StdButton("button_toggle");
  // StdButton left its rule open, so this turns the radius of button_toggle from 0.6em into 0.2em.
  CssShapeSquare();
  CssColors("0", "CCCCCC", "80");
  StdButton("button_select");
  CssColors("0", "#7eb541", "80");
  StdButton("button_bigred");
  CssFontWeight(600);
  CssColors("F", "#e56e21", "80");
  StdButton("button_select_on");
  CssFontWeight(500);
  // The empty style keeps the "solid" that StdButton set.
  CssBorder("0.08", "", "4CC417");
  CssColors("F", "4CC417", "4CC417");
  CssSet("border-radius", "0.5em");
  CssSet("text-align", "left");
  // The copy takes the declarations as they stand now, so changes to button_select_on must come
  // before this line.
  CssCopyRule("a.button_select_off", "a.button_select_on");
  CssBorder("0.08", "", "4CC417");
  CssColors("4CC417", "rgba(#FF,#FF,#FF,0)", "4CC417");
  CssCopyRule("a.button_select_disabled", "a.button_select_on");
  CssBorder("0.08", "", "A0");
  CssColors("A0", "rgba(#FF,#FF,#FF,0)", "A0");
  for (const char* name :
       {"button_menu", "button_menu_trainer", "button_menu_settings", "button_menu_help",
        "button_menu_exit", "button_menu_sync", "button_menu_duel"})
    MenuButton(name);
  // The blocks that follow do not go through CssBeginRule, which would otherwise close the last
  // menu rule.
  CssCloseRule();
  AddSquareButtonBlock();
  AddToggles();
  Add(".a_black a, .a_black a:link, .a_black a:visited {color:#000000; text-decoration:none;}");
}

// Does not build anything: without a style text, lines stays as it was. The whole text becomes one
// element, its lines joined by line feeds with none at the end.
void AddButtonStylesCss(std::vector<std::string>& lines) {
  if (!StyleHolder()) return;
  CssCloseRule();
  std::string text;
  for (const std::string& line : Lines()) {
    if (!text.empty()) text += "\n";
    text += line;
  }
  lines.push_back(text);
}

}  // namespace orv
