/*
 * Reads C++ sources as tokens and finds the texts that reach the Translate calls, along with
 * literals shown to the user without passing through them. Tokenize drops comments and directives;
 * TScanner then pairs the brackets and finds functions and range loops in each file. Functions are
 * indexed by name across the files, since following a text can lead from one file to another. Run
 * repeats the call scan while it still discovers functions that hand their parameter on to a
 * translation, then looks at setters, window titles and page lines. The matching works on token
 * patterns, without types or overloads.
 */
#include "tests/foundation/CatalogueScan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace orv::test {

namespace {

// The largest size_t, so it also compares greater than a real index. That is why tests such as
// "Match[i] > i" first rule it out.
constexpr size_t kNone = static_cast<size_t>(-1);
// How deep the following of names, tables and returned values goes.
constexpr int kDeepest = 6;

// The cast matters for bytes above 127: where char is signed they are negative, and isalpha is
// undefined for such values.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Spreads the code over one to four bytes, six bits in each byte after the first. 0xE9 lies below
// 0x800 and gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads the escape sequence after the backslash at s[i]; i ends on its last
// character.
void ReadEscape(const std::string& s, size_t& i, std::string& out) {
  // The caller has checked that a character follows the backslash, so this step stays inside the
  // text.
  const char c = s[++i];
  // Takes hex digits while the next character is one, up to the given number, and leaves i on the
  // last digit taken. "\x41" gives 4 * 16 + 1 = 65, the letter A.
  auto hex_digits = [&](size_t most) {
    unsigned value = 0;
    size_t n = 0;
    while (n < most && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
      value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[++i]), nullptr, 16));
      ++n;
    }
    return value;
  };
  switch (c) {
    case 'n':
      out += '\n';
      return;
    case 't':
      out += '\t';
      return;
    case 'r':
      out += '\r';
      return;
    case 'a':
      out += '\a';
      return;
    case 'b':
      out += '\b';
      return;
    case 'f':
      out += '\f';
      return;
    case 'v':
      out += '\v';
      return;
    case 'x':
      out += static_cast<char>(hex_digits(2));
      return;
    case 'u':
      AppendUtf8(out, hex_digits(4));
      return;
    case 'U':
      AppendUtf8(out, hex_digits(8));
      return;
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    unsigned value = static_cast<unsigned>(c - '0');
    // Up to three octal digits: "\101" gives 1, then 8, then 65, the letter A. "\0" takes the same
    // way with a single digit.
    for (int n = 1; n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++n)
      value = value * 8 + static_cast<unsigned>(s[++i] - '0');
    out += static_cast<char>(value);
    return;
  }
  out += c;  // \\ \" \' \?
}

// Walks the source once, with i_ at the next unread character and line_ at its line. It keeps a
// reference to the source, which must outlive it, and Run moves the tokens out, so an object
// serves for one run.
class TTokenizer {
 public:
  explicit TTokenizer(const std::string& s) : s_(s) {}

  std::vector<TToken> Run() {
    while (i_ < s_.size()) Step();
    return std::move(tokens_);
  }

 private:
  void Step() {
    const char c = s_[i_];
    // Tested before the general white space, which includes the newline too and would pass over it
    // without counting the line.
    if (c == '\n') {
      ++line_;
      line_start_ = true;
      ++i_;
      return;
    }
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i_;
      return;
    }
    // A # opens a directive when nothing but white space precedes it on the line, since white
    // space leaves line_start_ set. Elsewhere it becomes an ordinary punctuation token.
    if (c == '#' && line_start_) return SkipDirective();
    line_start_ = false;
    if (c == '/' && Next() == '/') return SkipLineComment();
    if (c == '/' && Next() == '*') return SkipBlockComment();
    if (IsIdentStart(c)) return ReadWord();
    if (c == '"') return ReadString();
    if (c == '\'') return ReadCharacter();
    if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
        (c == '.' && std::isdigit(static_cast<unsigned char>(Next())) != 0))
      return ReadNumber();
    // These two pairs become one token, so a lone ":" can be taken for the colon of a choice or a
    // range loop, and the ">" of an arrow for no closing angle bracket. Other pairs stay split:
    // "==" arrives as two "=" tokens, which ResolveName has to allow for.
    if ((c == ':' && Next() == ':') || (c == '-' && Next() == '>')) {
      Push(TTokenKind::Punct, s_.substr(i_, 2));
      i_ += 2;
      return;
    }
    Push(TTokenKind::Punct, std::string(1, c));
    ++i_;
  }

  char Next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }
  // Stamps the current line. Readers of literals that can span lines note the line at their start
  // and add their token themselves.
  void Push(TTokenKind kind, std::string text) {
    tokens_.push_back({kind, std::move(text), line_});
  }

  // Drops the whole directive, macro bodies included, so calls inside a #define are not scanned.
  // It stops on the newline and leaves it to Step, which counts it and allows a directive on the
  // next line.
  void SkipDirective() {
    while (i_ < s_.size() && s_[i_] != '\n') {
      // A backslash at the line's end continues the directive. The two steps of i_ pass the
      // backslash and the newline, so the newline is counted here.
      if (s_[i_] == '\\' && Next() == '\n') {
        ++line_;
        ++i_;
      } else if (s_[i_] == '/' && Next() == '*') {
        SkipBlockComment();
        // SkipBlockComment has already moved i_ past the comment; the step below would lose one
        // more character.
        continue;
      }
      ++i_;
    }
  }
  void SkipLineComment() {
    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
  }
  void SkipBlockComment() {
    const size_t end = s_.find("*/", i_ + 2);
    const size_t stop = end == std::string::npos ? s_.size() : end + 2;
    line_ += static_cast<int>(
        std::count(s_.begin() + static_cast<long>(i_), s_.begin() + static_cast<long>(stop), '\n'));
    i_ = stop;
  }

  void ReadWord() {
    const size_t start = i_;
    while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
    const std::string word = s_.substr(start, i_ - start);
    // A word that touches a quote may be the prefix of a literal: u8"x" becomes one literal token,
    // and R"(x)" goes to the raw reader. i_ already stands on the quote, where the readers expect
    // it.
    const char after = i_ < s_.size() ? s_[i_] : '\0';
    const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
    const bool raw_prefix =
        word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
    if (after == '"' && raw_prefix) return ReadRawString();
    if (after == '"' && prefix) return ReadString();
    if (after == '\'' && prefix) return ReadCharacter();
    Push(TTokenKind::Identifier, word);
  }

  void ReadString() {
    const int line = line_;
    std::string value;
    // The token holds the decoded value, not the spelling in the source. ReadEscape stops on the
    // last character of its sequence, so the loop's own step moves past it.
    for (++i_; i_ < s_.size() && s_[i_] != '"'; ++i_) {
      if (s_[i_] == '\n') ++line_;  // a broken literal: read on
      if (s_[i_] == '\\' && i_ + 1 < s_.size())
        ReadEscape(s_, i_, value);
      else
        value += s_[i_];
    }
    ++i_;
    tokens_.push_back({TTokenKind::Literal, std::move(value), line});
  }

  void ReadRawString() {
    const int line = line_;
    const size_t open = s_.find('(', i_);
    // The characters between the quote and the bracket are part of the closing mark. In R"x(a)b)x"
    // the delimiter is x, so the first ")" belongs to the value and the text is a)b.
    const std::string delimiter = s_.substr(i_ + 1, open - i_ - 1);
    const std::string close = ")" + delimiter + "\"";
    const size_t end = s_.find(close, open);
    const size_t stop = end == std::string::npos ? s_.size() : end;
    std::string value = s_.substr(open + 1, stop - open - 1);
    // The token keeps the line it starts on, while line_ moves on by the newlines inside the
    // value.
    line_ += static_cast<int>(std::count(value.begin(), value.end(), '\n'));
    i_ = stop == s_.size() ? stop : stop + close.size();
    tokens_.push_back({TTokenKind::Literal, std::move(value), line});
  }

  void ReadCharacter() {
    const size_t start = i_;
    for (++i_; i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n'; ++i_)
      if (s_[i_] == '\\') ++i_;
    ++i_;
    // Stored as a Number so that a character such as 'a' is not taken for a text when literals are
    // collected.
    Push(TTokenKind::Number, s_.substr(start, i_ - start));
  }

  void ReadNumber() {
    const size_t start = i_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Keeps the sign of an exponent, so 1.5e-3 stays one token. The apostrophe is accepted below
      // for digit separators; otherwise the one in 1'000 would open a character literal.
      const bool exponent_sign = (c == '+' || c == '-') && i_ > start &&
                                 std::string("eEpP").find(s_[i_ - 1]) != std::string::npos;
      if (!IsIdentChar(c) && c != '.' && c != '\'' && !exponent_sign) break;
      ++i_;
    }
    Push(TTokenKind::Number, s_.substr(start, i_ - start));
  }

  const std::string& s_;
  size_t i_ = 0;
  int line_ = 1;
  bool line_start_ = true;
  std::vector<TToken> tokens_;
};

// ---- the sources as the scan sees them ---------------------------------------

struct TFunctionBody {
  std::string Name;   // empty for an unnamed lambda
  std::string Owner;  // the class of "Owner::Name", else empty
  // In order, since a parameter's position here serves as the argument index at the call.
  std::vector<std::string> Params;
  size_t Open = 0, Close = 0;  // the body's braces
};

// A range-based for, in token indexes. The range ends before RangeEnd, while BodyEnd is still part
// of the body.
struct TLoop {
  std::vector<std::string> Names;
  bool Binding = false;  // "[a, b]"
  size_t RangeBegin = 0, RangeEnd = 0;
  size_t BodyBegin = 0, BodyEnd = 0;
};

// T, Match and InFunction run in parallel, one element per token. Functions stand in the order of
// their opening braces, so an outer body comes before the lambdas inside it.
struct TFile {
  std::string Path;
  bool Header = false;
  std::vector<TToken> T;
  std::vector<size_t> Match;  // the partner of each bracket, kNone elsewhere
  std::vector<TFunctionBody> Functions;
  std::vector<TLoop> Loops;
  std::vector<bool> InFunction;  // the token lies in a function body
};

// A run of tokens from Begin up to but not including End.
struct TRange {
  size_t Begin = 0, End = 0;
};

// Words that can stand before "(...)" and a brace, as in "if (x) {", and would otherwise be taken
// for a function's name.
const std::set<std::string> kNotFunctions = {
    "if",       "for",      "while",   "switch",  "catch",         "return",
    "sizeof",   "decltype", "alignof", "alignas", "static_assert", "noexcept",
    "requires", "defined",  "do",      "else",    "case",          "co_return"};
const std::set<std::string> kAfterParams = {"const", "override", "noexcept",
                                            "final", "mutable",  "volatile"};
// Words before a call that make it no declaration.
const std::set<std::string> kBeforeExpression = {"return", "co_return", "throw",   "case",
                                                 "else",   "do",        "co_yield"};
// Calls that give back the text they are handed.
const std::set<std::string> kKeepsText = {
    "string",        "string_view", "QString",       "QStringLiteral",
    "fromStdString", "fromUtf8",    "QLatin1String", "u8"};
// Setters that show the text they are given.
const std::set<std::string> kShowingSetters = {
    "setText",      "setToolTip",   "setWindowTitle", "setPlaceholderText",
    "setStatusTip", "setWhatsThis", "setTitle",       "setLabelText",
    "setTabText",   "setItemText",  "SetHeaderText",  "drawText"};

// Calls that give a window its title, with the place of the title among
// their arguments: the program's dialogs and Qt's own.
const std::map<std::string, size_t> kTitleArguments = {
    {"setWindowTitle", 0}, {"ShowMessage", 2}, {"Ask", 3},         {"AskYesNo", 2},
    {"AskText", 0},        {"AskOpenFile", 0}, {"information", 1}, {"warning", 1},
    {"critical", 1},       {"question", 1},    {"getText", 1},     {"getOpenFileName", 1}};

// Holds the prepared files and the wrappers found so far. Functions are referred to by file and
// function index, which stay valid while the vectors grow, as pointers would not.
class TScanner {
 public:
  explicit TScanner(const std::map<std::string, std::string>& sources) {
    for (const auto& [path, text] : sources) {
      TFile file;
      file.Path = path;
      file.Header = path.ends_with(".h");
      file.T = Tokenize(text);
      // The order counts: functions and loops are found by jumping from bracket to partner, so the
      // brackets are paired first.
      MatchBrackets(file);
      FindFunctions(file);
      FindLoops(file);
      files_.push_back(std::move(file));
    }
    // Waits until the files are complete because a name may have bodies in several of them.
    for (size_t f = 0; f < files_.size(); ++f)
      for (size_t n = 0; n < files_[f].Functions.size(); ++n)
        by_name_[files_[f].Functions[n].Name].push_back({f, n});
  }

  TCatalogueScan Run() {
    // The starting points translate their first argument, index 0. Wrappers are kept apart from
    // them in wrapper_scopes_.
    entries_ = {{"Translate", {0}}, {"TranslateFmt", {0}}, {"TranslateArgs", {0}}};
    TCatalogueScan scan;
    // Wrappers found in one pass are entry points of the next.
    for (int pass = 0; pass < 8; ++pass) {
      // Starts from an empty result so that a repeated pass does not list the same call twice. The
      // wrappers survive in wrapper_scopes_.
      scan = TCatalogueScan();
      const size_t known = WrapperScopeCount();
      for (size_t f = 0; f < files_.size(); ++f) ScanCalls(f, scan);
      // If A(text) calls Translate(text) and B(text) calls A(text), finding A makes B's call worth
      // following, and finding B makes its callers so. A wrapper may also turn up after some of
      // its calls were passed by, so the result counts as complete after a pass that adds nothing.
      if (WrapperScopeCount() == known) break;
    }
    for (const auto& [key, scope] : wrapper_scopes_) scan.Wrappers.insert(key);
    for (size_t f = 0; f < files_.size(); ++f) ScanSetters(f, scan);
    for (size_t f = 0; f < files_.size(); ++f) ScanTitles(f, scan);
    for (size_t f = 0; f < files_.size(); ++f) ScanPageLines(f, scan);
    return scan;
  }

 private:
  // Gathers what one argument can be. A single argument may fill several lists: in ok ? "Yes" :
  // name, the literal goes to Texts and the name may be forwarded or unresolved.
  struct TResolution {
    std::vector<std::string> Texts;
    std::vector<std::string> Unresolved;
    std::vector<std::pair<std::string, size_t>> Forwarded;  // function, parameter
    std::vector<std::string> ForwardingFiles;
  };

  // ---- structure ----

  static void MatchBrackets(TFile& file) {
    file.Match.assign(file.T.size(), kNone);
    std::vector<size_t> open;
    for (size_t i = 0; i < file.T.size(); ++i) {
      // Literals and character constants are left out, so a bracket inside a text does not disturb
      // the pairing.
      if (file.T[i].Kind != TTokenKind::Punct) continue;
      const std::string& p = file.T[i].Text;
      if (p == "(" || p == "[" || p == "{") {
        open.push_back(i);
        continue;
      }
      const std::string partner = p == ")" ? "(" : p == "]" ? "[" : p == "}" ? "{" : "";
      if (partner.empty()) continue;
      // A stray closer (from a macro) closes what it matches, dropping the rest.
      for (size_t k = open.size(); k-- > 0;) {
        // For "( { )" the closer passes over "{" and pairs with "(". The "{" is dropped from the
        // stack and keeps kNone.
        if (file.T[open[k]].Text != partner) continue;
        file.Match[i] = open[k];
        file.Match[open[k]] = i;
        open.resize(k);
        break;
      }
    }
  }

  // Literals do not match, so a string that holds "(" is no bracket. An index past the end gives
  // false, which lets callers look ahead without a check of their own.
  static bool Is(const TFile& f, size_t i, const char* text) {
    return i < f.T.size() && f.T[i].Kind != TTokenKind::Literal && f.T[i].Text == text;
  }
  static bool IsIdent(const TFile& f, size_t i) {
    return i < f.T.size() && f.T[i].Kind == TTokenKind::Identifier;
  }

  // The parameter names of the list between the brackets at Open and Close.
  static std::vector<std::string> ParamNames(const TFile& f, size_t open, size_t close) {
    std::vector<std::string> names;
    std::string last;
    bool in_default = false;
    // Counts open angle brackets, so that the comma in "std::map<int, int> m" does not split the
    // parameter.
    int angle = 0;
    for (size_t i = open + 1; i <= close; ++i) {
      if (i < close && f.Match[i] != kNone && f.Match[i] > i) {
        i = f.Match[i];
        continue;
      }
      if (i == close || (Is(f, i, ",") && angle == 0)) {
        names.push_back(last);
        last.clear();
        in_default = false;
        continue;
      }
      if (Is(f, i, "<")) ++angle;
      if (Is(f, i, ">") && angle > 0) --angle;
      if (Is(f, i, "=") && angle == 0) in_default = true;
      // The last identifier before the comma, the close or the default value is the name. "const
      // std::string& title = kNone, int n" gives title and n, because what follows "=" is passed
      // over.
      if (!in_default && IsIdent(f, i)) last = f.T[i].Text;
    }
    // Both "()" and "(void)" arrive here as one entry and mean no parameters.
    if (names.size() == 1 && (names[0].empty() || names[0] == "void")) names.clear();
    return names;
  }

  // The bracket that closes a function's parameter list before the brace at
  // Brace, or kNone.
  static size_t ParamsCloseBefore(const TFile& f, size_t brace) {
    if (brace == 0) return kNone;
    size_t j = brace - 1;
    while (j > 0 && IsIdent(f, j) && kAfterParams.contains(f.T[j].Text)) --j;
    if (!Is(f, j, ")")) {
      // A trailing return type: ") -> Type {".
      size_t k = j;
      while (k > 0 && !Is(f, k, "->") && !Is(f, k, ";") && !Is(f, k, "{") && !Is(f, k, "}") &&
             !Is(f, k, ")") && brace - k < 16)
        --k;
      if (!Is(f, k, "->") || k == 0) return kNone;
      j = k - 1;
      while (j > 0 && IsIdent(f, j) && kAfterParams.contains(f.T[j].Text)) --j;
      if (!Is(f, j, ")")) return kNone;
    }
    return j;
  }

  static void FindFunctions(TFile& file) {
    const TFile& f = file;
    for (size_t b = 0; b < f.T.size(); ++b) {
      if (!Is(f, b, "{") || f.Match[b] == kNone) continue;
      size_t close = ParamsCloseBefore(f, b);
      // A list that opens at token 0 has no room for a name before it, and open - 1 would wrap
      // round.
      if (close == kNone || f.Match[close] == kNone || f.Match[close] == 0) continue;
      size_t open = f.Match[close];
      size_t n = open - 1;
      TFunctionBody body;
      if (Is(f, n, "]") && f.Match[n] != kNone) {
        const size_t capture = f.Match[n];
        // A lambda stored in a variable takes the variable's name, so a call through that name can
        // be followed. Other lambdas stay unnamed.
        if (capture >= 2 && Is(f, capture - 1, "=") && IsIdent(f, capture - 2))
          body.Name = f.T[capture - 2].Text;
      } else {
        // A constructor's member initializers: back to its own parameters.
        while (IsIdent(f, n) && n > 0 && (Is(f, n - 1, ",") || Is(f, n - 1, ":"))) {
          // In "A::A(int x) : a_(x), b_(1) {" the bracket before the brace belongs to b_. The
          // comma leads back to a_, and the colon to the list of A, whose brackets and name then
          // replace those of the initializer.
          size_t k = n - 1;
          if (Is(f, k, ",")) {
            if (k == 0 || f.Match[k - 1] == kNone || f.Match[k - 1] > k) break;
            n = f.Match[k - 1] - 1;
            continue;
          }
          if (k == 0 || !Is(f, k - 1, ")") || f.Match[k - 1] == kNone) break;
          close = k - 1;
          open = f.Match[close];
          n = open - 1;
          break;
        }
        if (!IsIdent(f, n) || kNotFunctions.contains(f.T[n].Text)) continue;
        body.Name = f.T[n].Text;
        // Takes the qualifier nearest to the name, so ns::A::Show belongs to A. A method defined
        // inside its class has no qualifier and keeps an empty owner.
        if (n >= 2 && Is(f, n - 1, "::") && IsIdent(f, n - 2)) body.Owner = f.T[n - 2].Text;
      }
      body.Params = ParamNames(f, open, close);
      body.Open = b;
      body.Close = f.Match[b];
      file.Functions.push_back(std::move(body));
    }
    // Lets searches at file scope pass over the locals of functions. Both braces of a body count
    // as inside.
    file.InFunction.assign(file.T.size(), false);
    for (const TFunctionBody& body : file.Functions)
      for (size_t i = body.Open; i <= body.Close; ++i) file.InFunction[i] = true;
  }

  // The end of the statement that begins at Begin: its ";".
  static size_t StatementEnd(const TFile& f, size_t begin) {
    for (size_t i = begin; i < f.T.size(); ++i) {
      // Brackets are jumped over whole, so a semicolon inside a lambda does not end the statement
      // around it.
      if (f.Match[i] != kNone && f.Match[i] > i) {
        i = f.Match[i];
        continue;
      }
      if (Is(f, i, ";")) return i;
      if (f.Match[i] != kNone) return i;  // an enclosing bracket closes
    }
    return f.T.size();
  }

  static void FindLoops(TFile& file) {
    const TFile& f = file;
    for (size_t i = 0; i + 1 < f.T.size(); ++i) {
      if (!(IsIdent(f, i) && f.T[i].Text == "for" && Is(f, i + 1, "("))) continue;
      const size_t open = i + 1, close = f.Match[open];
      if (close == kNone) continue;
      size_t colon = kNone;
      bool classic = false;
      for (size_t k = open + 1; k < close; ++k) {
        if (f.Match[k] != kNone && f.Match[k] > k) {
          k = f.Match[k];
          continue;
        }
        // A semicolon at the top level marks a counting loop, which walks no list. The "::" of a
        // type is a token of its own and is not mistaken for the colon.
        if (Is(f, k, ";")) classic = true;
        if (Is(f, k, ":") && colon == kNone) colon = k;
      }
      if (classic || colon == kNone) continue;
      TLoop loop;
      for (size_t k = open + 1; k < colon; ++k) {
        if (Is(f, k, "[")) {
          loop.Binding = true;
          // Forgets the "auto" collected before the bracket, so "[key, title]" gives just these
          // two names in order. Without a binding the last identifier stays: "const TRow& row"
          // gives row.
          loop.Names.clear();
        }
        if (IsIdent(f, k)) {
          if (loop.Binding) {
            loop.Names.push_back(f.T[k].Text);
          } else {
            loop.Names.assign(1, f.T[k].Text);
          }
        }
      }
      loop.RangeBegin = colon + 1;
      loop.RangeEnd = close;
      loop.BodyBegin = close + 1;
      const bool block = Is(f, close + 1, "{") && f.Match[close + 1] != kNone;
      // Without braces the body is the single statement after the bracket.
      loop.BodyEnd = block ? f.Match[close + 1] : StatementEnd(f, close + 1);
      file.Loops.push_back(std::move(loop));
    }
  }

  // The innermost function body around token At, or nullptr.
  static const TFunctionBody* FunctionAround(const TFile& f, size_t at) {
    // Bodies nest, so among those around the token the one that opens last is the innermost.
    const TFunctionBody* found = nullptr;
    for (const TFunctionBody& body : f.Functions)
      if (body.Open < at && at < body.Close && (found == nullptr || body.Open > found->Open))
        found = &body;
    return found;
  }

  // The top-level items of the brace list at Open, one unwrapping of a
  // single braced item ("{{...}}") included.
  static std::vector<TRange> ListItems(const TFile& f, size_t open) {
    // Split at the top-level commas as a call's arguments are.
    std::vector<TRange> items = Arguments(f, open);
    if (items.size() == 1 && Is(f, items[0].Begin, "{") &&
        f.Match[items[0].Begin] == items[0].End - 1) {
      const std::vector<TRange> inner = ListItems(f, items[0].Begin);
      // Unwraps where the inner items are braced themselves, as in {{{"a", 1}, {"b", 2}}}. In
      // {{"a", "b"}} the inner braces are a single row of two fields, so it stays one item.
      if (!inner.empty() && Is(f, inner[0].Begin, "{")) return inner;
    }
    return items;
  }

  // The brace list that gives Name its rows ("name[] = {...}", "name{...}"),
  // searched in the function around At and then at file scope; kNone if none.
  static size_t TableOf(const TFile& f, const std::string& name, size_t at) {
    const TFunctionBody* around = FunctionAround(f, at);
    for (int scope = 0; scope < 2; ++scope) {
      const size_t begin = scope == 0 && around != nullptr ? around->Open : 0;
      const size_t end = scope == 0 && around != nullptr ? around->Close : f.T.size();
      if (scope == 0 && around == nullptr) continue;
      for (size_t i = begin; i < end; ++i) {
        if (!IsIdent(f, i) || f.T[i].Text != name) continue;
        // A name inside another function's body is a different variable. The function around At
        // has already been searched in the first round.
        if (scope == 1 && f.InFunction[i]) continue;
        size_t k = i + 1;
        while (Is(f, k, "[") && f.Match[k] != kNone) k = f.Match[k] + 1;
        if (Is(f, k, "=")) ++k;
        if (Is(f, k, "{") && f.Match[k] != kNone) return k;
      }
    }
    return kNone;
  }

  // ---- following a text ----

  void Resolve(size_t fi, size_t b, size_t e, int depth, TResolution& r) {
    // Sorts the tokens from b up to e into r. Literals become texts, a parameter of the function
    // around becomes a forwarding, and what fits no pattern is kept as written. The depth grows
    // with each step through a name, a table or a returned value; the branches of a choice stay on
    // the same level.
    const TFile& f = files_[fi];
    if (b >= e) return;
    // Built before the outer brackets are stripped, so a report shows the expression as it stands
    // in the source.
    const std::string written = Written(f, b, e);
    if (depth > kDeepest) return r.Unresolved.push_back(written);
    while (Is(f, b, "(") && f.Match[b] == e - 1) ++b, --e;
    if (b >= e) return;
    // A choice: both branches.
    if (size_t question = TopLevel(f, b, e, "?"); question != kNone) {
      size_t colon = kNone;
      // Counts inner choices so that their colons are passed over: in a ? b ? "x" : "y" : "z" the
      // second colon belongs to the first question mark.
      int nested = 0;
      for (size_t i = question + 1; i < e; ++i) {
        if (f.Match[i] != kNone && f.Match[i] > i) {
          i = f.Match[i];
          continue;
        }
        if (Is(f, i, "?")) ++nested;
        if (Is(f, i, ":") && nested-- == 0) {
          colon = i;
          break;
        }
      }
      if (colon == kNone) return r.Unresolved.push_back(written);
      Resolve(fi, question + 1, colon, depth, r);
      Resolve(fi, colon + 1, e, depth, r);
      return;
    }
    bool all_literals = true;
    std::string joined;
    for (size_t i = b; i < e; ++i) {
      all_literals = all_literals && f.T[i].Kind == TTokenKind::Literal;
      joined += f.T[i].Text;
    }
    if (all_literals) {
      // Neighbouring literals form one text, as in the language: "ab" "cd" gives "abcd". An empty
      // text is left out without being reported.
      if (!joined.empty()) r.Texts.push_back(joined);
      return;
    }
    if (e - b == 1 && IsIdent(f, b)) {
      if (f.T[b].Text == "nullptr") return;
      return ResolveName(fi, f.T[b].Text, b, depth, r);
    }
    if (e - b == 2 && Is(f, b, "{") && Is(f, b + 1, "}")) return;
    // "std::string()", "QStringLiteral(...)", "std::string{}" and the like.
    size_t head = b;
    while (head + 2 < e && IsIdent(f, head) && Is(f, head + 1, "::")) head += 2;
    if (IsIdent(f, head) && (Is(f, head + 1, "(") || Is(f, head + 1, "{")) &&
        f.Match[head + 1] == e - 1) {
      const std::string& callee = f.T[head].Text;
      // The wrapping call is peeled off and its argument followed, so QString::fromStdString("x")
      // gives x. Empty brackets, as in std::string(), give nothing.
      if (kKeepsText.contains(callee)) return Resolve(fi, head + 2, e - 1, depth + 1, r);
      if (Is(f, head + 1, "(")) return ResolveReturns(fi, callee, head, b, written, depth, r);
    }
    // "this->F()": what the own class's F returns. Another object's F is of
    // a class the sources do not tell here.
    if (e - b >= 5 && Is(f, b, "this") && Is(f, b + 1, "->") && IsIdent(f, b + 2) &&
        Is(f, b + 3, "(") && f.Match[b + 3] == e - 1)
      return ResolveReturns(fi, f.T[b + 2].Text, b + 2, b, written, depth, r);
    // "table[i]": every row of the table.
    if (IsIdent(f, b) && Is(f, b + 1, "[") && f.Match[b + 1] == e - 1) {
      // The index is not worked out, so each row of the table counts as a possible text.
      const size_t table = TableOf(f, f.T[b].Text, b);
      if (table == kNone) return r.Unresolved.push_back(written);
      for (const TRange& item : ListItems(f, table))
        Resolve(fi, item.Begin, item.End, depth + 1, r);
      return;
    }
    // "ns::kName".
    if (IsIdent(f, e - 1) && e - b >= 3 && Is(f, e - 2, "::")) {
      // Joins such as a + b and calls on other objects also contain further tokens; a plain chain
      // of names and "::" is needed here. The last name is then looked up in this same file.
      bool qualified = true;
      for (size_t i = b; i < e; ++i) qualified = qualified && (IsIdent(f, i) || Is(f, i, "::"));
      if (qualified) return ResolveName(fi, f.T[e - 1].Text, e - 1, depth, r);
    }
    r.Unresolved.push_back(written);
  }

  void ResolveName(size_t fi, const std::string& name, size_t at, int depth, TResolution& r) {
    const TFile& f = files_[fi];
    // The row a loop walks.
    const TLoop* loop = nullptr;
    for (const TLoop& l : f.Loops) {
      const bool inside = l.BodyBegin <= at && at <= l.BodyEnd;
      const bool names = std::find(l.Names.begin(), l.Names.end(), name) != l.Names.end();
      // When loops nest and reuse a name, the one whose body begins last is the innermost and
      // wins.
      if (inside && names && (loop == nullptr || l.BodyBegin > loop->BodyBegin)) loop = &l;
    }
    if (loop != nullptr) return ResolveLoop(fi, *loop, name, depth, r);
    // A parameter: the function hands its caller's text on.
    if (const TFunctionBody* around = FunctionAround(f, at)) {
      const auto param = std::find(around->Params.begin(), around->Params.end(), name);
      if (param != around->Params.end()) {
        // An unnamed lambda cannot be found by the name of its calls, so there is no caller to
        // follow.
        if (around->Name.empty()) return r.Unresolved.push_back(name);
        // For Show(int n, text) that translates text, this records Show with index 1. ScanCalls
        // then treats the second argument of Show as a text to translate.
        r.Forwarded.push_back({around->Name, size_t(param - around->Params.begin())});
        return;
      }
    }
    // The values the name is given in its function, else at file scope.
    const TFunctionBody* around = FunctionAround(f, at);
    // Collects each assignment in the scope, not just the nearest, because the flow of control is
    // unknown: t = "A"; if (x) t = "B"; gives both texts. File scope is tried when the function
    // has none.
    bool found = false;
    for (int scope = 0; scope < 2 && !found; ++scope) {
      if (scope == 0 && around == nullptr) continue;
      const size_t begin = scope == 0 ? around->Open : 0;
      const size_t end = scope == 0 ? around->Close : f.T.size();
      for (size_t i = begin; i + 2 < end; ++i) {
        // The second "=" is tested because a comparison arrives as two tokens and is no
        // assignment.
        if (!IsIdent(f, i) || f.T[i].Text != name || !Is(f, i + 1, "=") || Is(f, i + 2, "="))
          continue;
        if (scope == 1 && f.InFunction[i]) continue;
        // After "." or "->" the name is a member of some object and not the variable sought.
        if (i > 0 && (Is(f, i - 1, ".") || Is(f, i - 1, "->"))) continue;
        found = true;
        size_t stop = i + 2;
        // The value ends at a semicolon, a comma or the closer of a bracket opened before it.
        // Brackets within the value are jumped over, so the commas of a call do not cut it short.
        while (stop < end && !Is(f, stop, ";") && !Is(f, stop, ",") &&
               !(f.Match[stop] != kNone && f.Match[stop] < stop)) {
          stop = f.Match[stop] != kNone ? f.Match[stop] + 1 : stop + 1;
        }
        Resolve(fi, i + 2, stop, depth + 1, r);
      }
    }
    if (!found) r.Unresolved.push_back(name);
  }

  void ResolveLoop(size_t fi, const TLoop& loop, const std::string& name, int depth,
                   TResolution& r) {
    const TFile& f = files_[fi];
    size_t list = kNone;
    if (Is(f, loop.RangeBegin, "{") && f.Match[loop.RangeBegin] == loop.RangeEnd - 1) {
      list = loop.RangeBegin;
    } else if (loop.RangeEnd - loop.RangeBegin == 1 && IsIdent(f, loop.RangeBegin)) {
      list = TableOf(f, f.T[loop.RangeBegin].Text, loop.RangeBegin);
    }
    if (list == kNone) return r.Unresolved.push_back(name);
    // The place of the name in the binding picks the field: for [key, title] and the row {"k",
    // "Open"}, title has index 1 and gives Open.
    const size_t index =
        size_t(std::find(loop.Names.begin(), loop.Names.end(), name) - loop.Names.begin());
    for (const TRange& item : ListItems(f, list)) {
      if (!loop.Binding) {
        Resolve(fi, item.Begin, item.End, depth + 1, r);
        continue;
      }
      // A row without braces, such as a constructor call, cannot be split into fields.
      if (!Is(f, item.Begin, "{")) {
        r.Unresolved.push_back(name);
        continue;
      }
      const std::vector<TRange> fields = ListItems(f, item.Begin);
      // A row may leave its last fields to their defaults; such a field is reported and not
      // followed.
      if (index >= fields.size()) {
        r.Unresolved.push_back(name);
        continue;
      }
      Resolve(fi, fields[index].Begin, fields[index].End, depth + 1, r);
    }
  }

  // The texts the functions named Callee return; a call made without an
  // object (At is its name) prefers the caller's own class.
  void ResolveReturns(size_t fi, const std::string& callee, size_t at, size_t call,
                      const std::string& written, int depth, TResolution& r) {
    const auto found = by_name_.find(callee);
    if (found == by_name_.end()) return r.Unresolved.push_back(written);
    std::vector<std::pair<size_t, size_t>> bodies = found->second;
    if (at != kNone) {
      // Several classes may have a method of this name. If the caller's class has one, the others
      // are dropped; without such a match the bodies of that name in all files count.
      const TFunctionBody* caller = FunctionAround(files_[fi], call);
      const std::string owner = caller != nullptr ? caller->Owner : "";
      std::vector<std::pair<size_t, size_t>> own;
      for (const auto& [file, n] : bodies)
        if (!owner.empty() && files_[file].Functions[n].Owner == owner) own.push_back({file, n});
      if (!own.empty()) bodies = own;
    }
    for (const auto& [file, n] : bodies) {
      const TFile& g = files_[file];
      const TFunctionBody& body = g.Functions[n];
      for (size_t i = body.Open + 1; i < body.Close; ++i) {
        if (!(IsIdent(g, i) && g.T[i].Text == "return")) continue;
        // Compares addresses, so body must remain a reference into g.Functions and not become a
        // copy.
        if (FunctionAround(g, i) != &body) continue;  // a lambda's own return
        Resolve(file, i + 1, StatementEnd(g, i + 1), depth + 1, r);
      }
    }
  }

  static size_t TopLevel(const TFile& f, size_t b, size_t e, const char* punct) {
    for (size_t i = b; i < e; ++i) {
      if (f.Match[i] != kNone && f.Match[i] > i) {
        i = f.Match[i];
        continue;
      }
      if (Is(f, i, punct)) return i;
    }
    return kNone;
  }

  static std::string Written(const TFile& f, size_t b, size_t e) {
    std::string text;
    for (size_t i = b; i < e && i < f.T.size(); ++i) {
      const TToken& t = f.T[i];
      // A space goes in where a word or number would run into the text before it; punctuation is
      // joined closely, so spacing can differ from the source.
      if (!text.empty() && (IsIdentChar(text.back()) && (t.Kind != TTokenKind::Punct))) text += ' ';
      text += t.Kind == TTokenKind::Literal ? "\"" + t.Text + "\"" : t.Text;
    }
    return text;
  }

  // ---- the calls ----

  // The arguments of the call whose "(" is at Open.
  static std::vector<TRange> Arguments(const TFile& f, size_t open) {
    // Works from any opening bracket, so ListItems uses it for brace lists too. An empty stretch
    // yields no argument, which covers both "()" and a trailing comma.
    std::vector<TRange> args;
    const size_t close = f.Match[open];
    if (close == kNone) return args;
    size_t start = open + 1;
    for (size_t i = open + 1; i <= close; ++i) {
      if (i < close && f.Match[i] != kNone && f.Match[i] > i) {
        i = f.Match[i];
        continue;
      }
      if (i == close || Is(f, i, ",")) {
        if (i > start) args.push_back({start, i});
        start = i + 1;
      }
    }
    return args;
  }

  // The name at I begins a declaration or definition, not a call.
  static bool Declares(const TFile& f, size_t i) {
    size_t k = i;
    while (k >= 2 && Is(f, k - 1, "::") && IsIdent(f, k - 2)) k -= 2;
    if (k == 0) return true;
    const TToken& before = f.T[k - 1];
    // "std::string Translate(" has a type before the name and is a declaration, while "return
    // Translate(" is a call. Qualifiers were stepped over above, so ns::Translate is judged by
    // what precedes ns.
    if (before.Kind == TTokenKind::Identifier) return !kBeforeExpression.contains(before.Text);
    // Outside function bodies a call appears as an initial value or as an argument; after other
    // punctuation the name is taken for a declaration.
    if (!f.InFunction[i]) return !(Is(f, k - 1, "=") || Is(f, k - 1, "(") || Is(f, k - 1, ","));
    return false;
  }

  size_t WrapperScopeCount() const {
    // Counts pairs of wrapper and scope. A known wrapper that becomes callable from a further file
    // is progress too and needs another pass.
    size_t count = 0;
    for (const auto& [key, scopes] : wrapper_scopes_) count += scopes.size();
    return count;
  }

  // The entry points' argument indexes for a call of Name in file Fi.
  std::vector<size_t> EntryArgs(size_t fi, const std::string& name) const {
    std::vector<size_t> indexes;
    if (const auto it = entries_.find(name); it != entries_.end()) indexes = it->second;
    for (const auto& [key, scopes] : wrapper_scopes_) {
      const size_t slash = key.rfind('/');
      // Keys read "name/index", so "Show/1" adds index 1 for calls of Show. One function can have
      // several keys when it hands on several parameters.
      if (key.substr(0, slash) != name) continue;
      if (!scopes.contains("") && !scopes.contains(files_[fi].Path)) continue;
      indexes.push_back(std::stoul(key.substr(slash + 1)));
    }
    return indexes;
  }

  // Where a function that hands its parameter on can be called from: its own
  // file, or everywhere when a header shows it.
  std::string WrapperScope(size_t fi, const std::string& name) const {
    const TFile& f = files_[fi];
    if (f.Header) return "";
    // For a/b.cpp the header sought is a/b.h. If it names the function before a bracket, calls in
    // other files count as well; otherwise the name stays private to its file.
    const std::string stem = f.Path.substr(0, f.Path.rfind('.'));
    for (const TFile& other : files_) {
      if (other.Path != stem + ".h") continue;
      for (size_t i = 0; i < other.T.size(); ++i)
        if (IsIdent(other, i) && other.T[i].Text == name && Is(other, i + 1, "(")) return "";
    }
    return f.Path;
  }

  void ScanCalls(size_t fi, TCatalogueScan& scan) {
    const TFile& f = files_[fi];
    for (size_t i = 0; i + 1 < f.T.size(); ++i) {
      if (!IsIdent(f, i) || !Is(f, i + 1, "(")) continue;
      const std::vector<size_t> indexes = EntryArgs(fi, f.T[i].Text);
      if (indexes.empty() || Declares(f, i)) continue;
      // A call on an object may reach a method of another class that shares the name, so it is not
      // followed.
      if (i > 0 && (Is(f, i - 1, ".") || Is(f, i - 1, "->"))) continue;
      const std::vector<TRange> args = Arguments(f, i + 1);
      for (const size_t index : indexes) {
        // The call leaves this argument to its default, so there is nothing to follow at this
        // place.
        if (index >= args.size()) continue;
        TResolution r;
        Resolve(fi, args[index].Begin, args[index].End, 0, r);
        // The site is that of the call, even when the text itself was found in a table or another
        // file.
        const TSite site{f.Path, f.T[i].Line};
        for (const std::string& text : r.Texts) scan.Texts[text].push_back(site);
        for (const std::string& written : r.Unresolved) scan.Skipped.push_back({site, written});
        for (const auto& [function, param] : r.Forwarded) {
          const std::string key = function + "/" + std::to_string(param);
          wrapper_scopes_[key].insert(WrapperScope(fi, function));
        }
      }
    }
  }

  // The literals an argument shows as they are: through choices, joins and
  // the calls that keep a text; a translated part is none of them.
  static void DirectLiterals(const TFile& f, size_t b, size_t e, std::vector<std::string>& out) {
    while (b < e && Is(f, b, "(") && f.Match[b] == e - 1) ++b, --e;
    if (b >= e) return;
    // The order follows how loosely the operators bind. For ok ? "A" : "B" + x the split at "?"
    // drops the condition, the one at ":" separates the branches, and "+" then splits the second
    // branch.
    for (const char* split : {"?", ":", "+"}) {
      const size_t at = TopLevel(f, b, e, split);
      if (at == kNone) continue;
      if (std::string(split) != "?") DirectLiterals(f, b, at, out);
      DirectLiterals(f, at + 1, e, out);
      return;
    }
    std::string joined;
    bool all_literals = true;
    for (size_t i = b; i < e; ++i) {
      all_literals = all_literals && f.T[i].Kind == TTokenKind::Literal;
      joined += f.T[i].Text;
    }
    if (all_literals) return out.push_back(joined);
    size_t head = b;
    while (head + 2 < e && IsIdent(f, head) && Is(f, head + 1, "::")) head += 2;
    if (IsIdent(f, head) && kKeepsText.contains(f.T[head].Text) && Is(f, head + 1, "(") &&
        f.Match[head + 1] == e - 1)
      DirectLiterals(f, head + 2, e - 1, out);
  }

  void ScanSetters(size_t fi, TCatalogueScan& scan) {
    const TFile& f = files_[fi];
    for (size_t i = 1; i + 1 < f.T.size(); ++i) {
      if (!IsIdent(f, i) || !Is(f, i + 1, "(") || !kShowingSetters.contains(f.T[i].Text)) continue;
      if (!f.InFunction[i] || Declares(f, i)) continue;
      std::vector<TRange> args = Arguments(f, i + 1);
      // The arguments before the last give the place and the flags, so just the last one is kept
      // as the text.
      if (f.T[i].Text == "drawText" && !args.empty()) args.erase(args.begin(), args.end() - 1);
      for (const TRange& arg : args) {
        std::vector<std::string> literals;
        DirectLiterals(f, arg.Begin, arg.End, literals);
        for (const std::string& text : literals) {
          // Two letters side by side make a word. Signs, numbers and single letters are not
          // reported.
          const bool words = std::adjacent_find(text.begin(), text.end(), [](char a, char b) {
                               return std::isalpha(static_cast<unsigned char>(a)) != 0 &&
                                      std::isalpha(static_cast<unsigned char>(b)) != 0;
                             }) != text.end();
          if (words) scan.ShownUntranslated.push_back({{f.Path, f.T[i].Line}, text});
        }
      }
    }
  }

  // Windows' titles given as literals with words, past the catalogue.
  void ScanTitles(size_t fi, TCatalogueScan& scan) {
    const TFile& f = files_[fi];
    for (size_t i = 1; i + 1 < f.T.size(); ++i) {
      if (!IsIdent(f, i) || !Is(f, i + 1, "(")) continue;
      const auto call = kTitleArguments.find(f.T[i].Text);
      if (call == kTitleArguments.end() || !f.InFunction[i] || Declares(f, i)) continue;
      const std::vector<TRange> args = Arguments(f, i + 1);
      // Such a call has no argument at the title's place. Note that setWindowTitle is also among
      // the showing setters, so a literal title there appears in both lists.
      if (call->second >= args.size()) continue;
      const TRange& title = args[call->second];
      std::vector<std::string> literals;
      DirectLiterals(f, title.Begin, title.End, literals);
      for (const std::string& text : literals)
        if (HasWord(text)) scan.TitleUntranslated.push_back({{f.Path, f.T[i].Line}, text});
    }
  }

  // The texts a page line can read as, one per way through its choices:
  // literals as written, what the code makes at run time as kMadeText.
  static std::vector<std::string> LineTemplates(const TFile& f, size_t b, size_t e) {
    // Each choice in a join doubles the ways: four with two branches each give 16, and a fifth
    // would give 32. The limit keeps long lines from growing without bound.
    constexpr size_t kMostWays = 16;
    while (b < e && Is(f, b, "(") && f.Match[b] == e - 1) ++b, --e;
    // One empty text and not an empty list, because a join pairs each left part with each right
    // part and an empty side would wipe out the other.
    if (b >= e) return {""};
    if (const size_t ask = TopLevel(f, b, e, "?"); ask != kNone) {
      const size_t colon = TopLevel(f, ask + 1, e, ":");
      if (colon == kNone) return {kMadeText};
      std::vector<std::string> ways = LineTemplates(f, ask + 1, colon);
      for (std::string& way : LineTemplates(f, colon + 1, e))
        if (ways.size() < kMostWays) ways.push_back(std::move(way));
      return ways;
    }
    // "<b>" + (n ? "one" : "two") + x gives "<b>one" and "<b>two", each followed by the marker for
    // x.
    if (const size_t plus = TopLevel(f, b, e, "+"); plus != kNone) {
      std::vector<std::string> ways;
      for (const std::string& left : LineTemplates(f, b, plus))
        for (const std::string& right : LineTemplates(f, plus + 1, e))
          if (ways.size() < kMostWays) ways.push_back(left + right);
      return ways;
    }
    std::string joined;
    bool all_literals = true;
    for (size_t i = b; i < e; ++i) {
      all_literals = all_literals && f.T[i].Kind == TTokenKind::Literal;
      joined += f.T[i].Text;
    }
    if (all_literals) return {joined};
    size_t head = b;
    while (head + 2 < e && IsIdent(f, head) && Is(f, head + 1, "::")) head += 2;
    if (IsIdent(f, head) && kKeepsText.contains(f.T[head].Text) && Is(f, head + 1, "(") &&
        f.Match[head + 1] == e - 1)
      return LineTemplates(f, head + 2, e - 1);
    // Covers calls to the translation as well, so translated parts of a line do not count as
    // written words.
    return {kMadeText};
  }

  // What a page line shows of its own: its text outside tags and entities.
  static std::string ShownText(const std::string& html) {
    // For "<b>Hi</b>&nbsp;" the result is "Hi".
    std::string shown;
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
      const char c = html[i];
      if (in_tag) {
        in_tag = c != '>';
      } else if (c == '<') {
        in_tag = true;
      } else if (c == '&' && html.find(';', i) != std::string::npos && html.find(';', i) - i < 10) {
        i = html.find(';', i);
      } else {
        shown += c;
      }
    }
    return shown;
  }

  static bool HasWord(const std::string& text) {
    return std::adjacent_find(text.begin(), text.end(), [](char a, char b) {
             return std::isalpha(static_cast<unsigned char>(a)) != 0 &&
                    std::isalpha(static_cast<unsigned char>(b)) != 0;
           }) != text.end();
  }

  // Lines of page HTML ("lines.push_back(...)"): words written straight into
  // them, outside their tags, reach the learner past the catalogue.
  void ScanPageLines(size_t fi, TCatalogueScan& scan) {
    const TFile& f = files_[fi];
    // Starts at 2 because the test looks back over the dot to the name before it.
    for (size_t i = 2; i + 1 < f.T.size(); ++i) {
      if (!IsIdent(f, i) || !Is(f, i + 1, "(") || !Is(f, i - 1, ".") ||
          !(IsIdent(f, i - 2) && f.T[i - 2].Text == "lines"))
        continue;
      if (f.T[i].Text != "push_back" && f.T[i].Text != "emplace_back") continue;
      if (!f.InFunction[i]) continue;
      const std::vector<TRange> args = Arguments(f, i + 1);
      if (args.size() != 1) continue;
      // Ways that differ just inside a tag, for instance in an attribute, show the same words. The
      // set keeps such a line from being reported more than once.
      std::set<std::string> told;
      for (const std::string& way : LineTemplates(f, args[0].Begin, args[0].End)) {
        std::string shown = ShownText(way);
        // Takes out the marks of run-time parts, so the report holds the written words alone.
        std::erase(shown, kMadeText[0]);
        // A style sheet's rule is no text of the page.
        const bool rule =
            shown.find('{') != std::string::npos && shown.find('}') != std::string::npos;
        if (!rule && HasWord(shown) && told.insert(shown).second)
          scan.PageUntranslated.push_back({{f.Path, f.T[i].Line}, shown});
      }
    }
  }

  // Must stay a single character, since ScanPageLines erases its first character from the text.
  static constexpr const char* kMadeText = "\x01";

  std::vector<TFile> files_;
  std::map<std::string, std::vector<std::pair<size_t, size_t>>> by_name_;
  std::map<std::string, std::vector<size_t>> entries_;
  // "name/index" -> the files it may be called from ("" everywhere): files
  // may each have a wrapper of their own of one name.
  std::map<std::string, std::set<std::string>> wrapper_scopes_;
};

// Read in binary so that the bytes arrive unchanged. A file that cannot be opened gives an empty
// text and so contributes no tokens.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

}  // namespace

std::vector<TToken> Tokenize(const std::string& source) {
  return TTokenizer(source).Run();
}

TCatalogueScan ScanSources(const std::map<std::string, std::string>& sources) {
  return TScanner(sources).Run();
}

TCatalogueScan ScanFolders(const std::filesystem::path& root,
                           const std::vector<std::string>& folders) {
  std::map<std::string, std::string> sources;
  for (const std::string& folder : folders) {
    // The iterator throws if the folder does not exist, so a wrong path ends the scan instead of
    // passing with nothing found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      // Paths are kept relative to the root and with forward slashes, so reported sites read the
      // same on each platform. The map also takes in a file once when folders overlap, and it
      // sorts the files by path whatever order the disk lists them in.
      sources[std::filesystem::relative(entry.path(), root).generic_string()] =
          ReadText(entry.path());
    }
  }
  return ScanSources(sources);
}

}  // namespace orv::test
