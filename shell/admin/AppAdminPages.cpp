// Page assembly of the course administrators: the course page book, the
// page frame around a page, the template pass and the pickers.

#include <QDate>
#include <algorithm>
#include <map>

#include "drawing/Colors.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/HtmlTemplate.h"
#include "foundation/StringPages.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiWords.h"
#include "foundation/ui/ViewerLoading.h"
#include "platform/html/HtmlView.h"
#include "shell/ButtonCss.h"
#include "shell/PageHead.h"
#include "shell/ShellAdmin.h"
#include "shell/admin/AppAdmin.h"
#include "shell/admin/BookPages.h"

namespace orv {

namespace {

// Builds HTML pages as lists of lines and loads them into the main and side views. ShowPage frames
// the body from BuildPage, sends it through the template pass, where ResolvePageTag answers the
// tags, and loads the result only when its hash differs from PageHash. Book pages go through
// WriteBookPage and ShowBookPage, which also logs the visit. WritePicker turns a query function
// into a selection list and serves both languages and instruments.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

int PageFlags(bool course_page) {
  const int user = ShellAdmin().IsLoggedIn() ? kMarkupLoggedIn : kMarkupLoggedOut;
  return user | (course_page ? kMarkupCoursePage : 0);
}

// The kind picks the letter looked for in markers: S for 2, T for 3 to 5, H for 6. An L before it
// asks for large type and a B for bold, so kind 2 with "[BS]" comes out bold only. The text goes
// in unescaped, so names must be escaped by the caller.
std::string WrapPickerLine(int kind, const std::string& text, const std::string& markers) {
  const char* large = nullptr;
  const char* bold = nullptr;
  if (kind == 2) {
    large = "[LS]";
    bold = "[BS]";
  } else if (kind >= 3 && kind <= 5) {
    large = "[LT]";
    bold = "[BT]";
  } else if (kind == 6) {
    large = "[LH]";
    bold = "[BH]";
  }
  std::string out = text;
  if (large != nullptr && markers.find(large) != std::string::npos)
    out = "<font size=\"+1\">" + out + "</font>";
  if (bold != nullptr && markers.find(bold) != std::string::npos) out = "<b>" + out + "</b>";
  return "<p>" + out;
}

}  // namespace

void TAppAdmin::LoadCourseBook(bool reload) {
  std::string code = GetCourseCodeUpper();
  // Folder and file name use the code in lower case. Taking each byte as unsigned char keeps
  // tolower defined for values above 127.
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (TAppStrings* strings = GlobalStrings.load())
    strings->LoadTable("resources:" + code + "/" + code + "_course.pxml", false, reload ? 1 : 0);
  CheckCourseBook();
}

void TAppAdmin::CheckCourseBook() {
  const std::string code = GetCourseCode();
  TXMLNode* book = FindPageBook(code);
  if (book == nullptr) {
    LogError("Cannot find " + code + " course");
    return;
  }
  TXMLNode* pages = book->FindPath("pages");
  int count = 0;
  // Counting down keeps the indexes still to be visited valid when DeleteChild closes a gap.
  for (int i = pages->Count() - 1; i >= 0; --i) {
    TXMLNode* page = pages->GetChild(i);
    const std::string options = page->GetAttr("o");
    if (options.find('D') == std::string::npos) ++count;
    if (options.find("invalid") != std::string::npos) pages->DeleteChild(i);
  }
  pages->SetAttr("count", std::to_string(count));
}

std::string TAppAdmin::GetPageHead() {
  return HtmlPageHead("");
}

void TAppAdmin::BuildCoursePage(std::vector<std::string>& lines) {
  // The page option U withholds the course page flag, which WriteBookPage does not set at all.
  const int flags = PageFlags(!HasPageOption('U'));
  lines.push_back(HtmlPageHead(""));
  BeginPageWidth(lines, GetCoursePage());
  RenderPageLinesAt(GetCourseCode(), GetCoursePage(), lines, flags);
  EndPageWidth(lines, GetCoursePage());
  lines.push_back("</body></html>");
}

void TAppAdmin::WriteBookPage(std::vector<std::string>& lines, int page_index) {
  lines.push_back(GetPageHead());
  lines.push_back("<h2>" + GetPageTitle(GetCourseCode(), page_index) + "</h2>");
  BeginPageWidth(lines, page_index);
  RenderPageLinesAt(GetCourseCode(), page_index, lines, PageFlags(false));
  EndPageWidth(lines, page_index);
  lines.push_back("</body></html>");
}

void TAppAdmin::ShowBookPage(int page_index) {
  std::vector<std::string> lines;
  WriteBookPage(lines, page_index);
  if (HtmlViewer) HtmlViewer->LoadFromString(JoinLines(lines));
  // Recorded last, so the page is built from the log as it stood before this visit.
  RecordPageVisit(page_index);
}

// "scales.intro" names page intro of book scales; only the first dot splits, and without one the
// book stays empty. The template pass covers all of lines, including what the caller put there
// before.
void TAppAdmin::RenderNamedPage(std::vector<std::string>& lines, const std::string& name) {
  const size_t dot = name.find('.');
  const std::string book = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::string page = dot == std::string::npos ? name : name.substr(dot + 1);
  RenderPageStateLines(book, page, lines, PageFlags(false));
  PreprocessPage(lines);
}

void TAppAdmin::RecordPageVisit(int page_index) {
  char pid[16];
  // Page 7 becomes P007. The padding keeps the names in page order in the sorted map up to page
  // 999.
  std::snprintf(pid, sizeof pid, "P%03d", page_index);
  TAppDataFile* data = GetDataFile();
  // The same page twice in a row counts as one visit, so showing it again does not raise the
  // count.
  if (data->GetOption("book_pid") == pid) return;
  data->SetOption("book_pid", pid);
  std::map<std::string, std::string> log;
  // The log is written as a comma list such as P003=2,P007=1. Entries without an equals sign are
  // dropped when it is written back, and of duplicates the last one wins.
  for (const std::string& entry : GetOptions()->FindPath("book_log")->CreateTextList(true)) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) log[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // A page new to the log gets an empty entry here. The 0 put in front below makes that readable
  // as 0, stored as 1, while "2" is read as 02 and becomes 3.
  std::string& count = log[pid];
  // A count that is not a number starts again from 0.
  const std::string stored = "0" + count;
  int64_t value = 0;
  if (IsNumeric(stored)) {
    try {
      value = std::stoll(stored);
    } catch (...) {
      // Digits that exceed 64 bits make stoll throw and land here.
      value = 0;
    }
  }
  count = std::to_string(value + 1);
  std::string text;
  for (const auto& [name, visits] : log) {
    if (!text.empty()) text += ',';
    text += name + "=" + visits;
  }
  SetOption("book_log", text);
}

void TAppAdmin::ShowPage(HtmlView* viewer, const std::string& code) {
  // Compared before PageCode is overwritten. The code is kept even when there is no view yet, so
  // that RefreshNavigation can show it later.
  PageChanged = code != PageCode;
  PageCode = code;
  if (viewer != nullptr) HtmlViewer = viewer;
  if (!HtmlViewer) return;
  // Counts builds, including those the hash test then does not load.
  ++PageBuildCount;
  std::vector<std::string> lines = {"<html><head>", "<style type=\"text/css\">"};
  WriteLinkStyles(code, lines);
  lines.insert(lines.end(), {"</style>", "<script type=\"text/javascript\">",
                             "function highlight(x, c) {", "  var el = document.getElementById(x);",
                             "  el.style.color = c;", "}", "</script>", "</head><body>"});
  BuildPage(code, lines);
  // The pass sees the head and the styles as well as the body, but not the closing tags added
  // after it.
  PreprocessPage(lines);
  lines.push_back("</body></html>");
  const uint64_t hash = HashPage(lines);
  // An unchanged page is not loaded again. The hash is stored only after the load, so an exception
  // in between leaves the old one and the next call tries again.
  if (hash != PageHash) {
    AttachViewer(HtmlViewer, JoinLines(lines));
    PageHash = hash;
    // The code "scales#minor" scrolls to the anchor minor after the load.
    const size_t anchor = code.find('#');
    if (anchor != std::string::npos && HtmlViewer)
      HtmlViewer->ScrollToAnchor(code.substr(anchor + 1), true);
  }
  // The side page is renewed even when the main page was unchanged.
  ShowSidePage();
}

void TAppAdmin::RefreshNavigation() {
  // Passing the same code makes PageChanged false, and the view is loaded again only if the built
  // lines differ.
  if (HtmlViewer) ShowPage(HtmlViewer, PageCode);
}

uint64_t TAppAdmin::HashPage(const std::vector<std::string>& lines) {
  // This is 64-bit FNV-1a: each byte is xored in before the multiplication, whose overflow simply
  // wraps in unsigned arithmetic.
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  };
  for (const std::string& line : lines) {
    for (const char c : line) mix(static_cast<unsigned char>(c));
    // The line end is mixed in too, so the lines "ab", "c" and the lines "a", "bc" do not feed the
    // same bytes.
    mix('\n');
  }
  return hash;
}

void TAppAdmin::AttachViewer(HtmlView* viewer, const std::string& html) {
  if (viewer != nullptr) HtmlViewer = viewer;
  if (!HtmlViewer) return;
  // Set before the load, so that a panel created while the page loads already reaches PassValue.
  HtmlViewer->OnPanelCreated = [this](const std::string& name, QWidget* panel) {
    PassValue(name, panel);
  };
  ViewerLoadHtml(HtmlViewer, html);
}

void TAppAdmin::ShowSidePage() {
  if (!SideView) return;
  std::vector<std::string> lines = {"<html><head>", "<style>"};
  WriteLinkStyles("", lines);
  lines.insert(lines.end(), {"</style>", "</head><body>"});
  lines.insert(lines.end(), SidePageBody.begin(), SidePageBody.end());
  PreprocessPage(lines);
  lines.push_back("</body></html>");
  // The position is read before the load and limited to the new page's range after it: 500 with a
  // new maximum of 300 becomes 300.
  const int pos = SideView->VScrollPos();
  SideView->LoadFromString(JoinLines(lines));
  SideView->SetVScrollPos(std::clamp(pos, 0, SideView->VScrollMax()));
}

void TAppAdmin::PreprocessPage(std::vector<std::string>& lines) {
  ProcessHtmlTemplate(lines, [this](const std::string& tag) { return ResolvePageTag(tag); });
}

std::string TAppAdmin::ResolvePageTag(const std::string& tag) {
  std::string result;
  // Condition tags skip the built-in names and are left to OnResolveTag, which gets the result by
  // reference and may replace it. The year returns before that hook is asked.
  if (tag.find("<if ") == std::string::npos) {
    if (tag == "select_language" || tag == "first") {
      result = ResolveLanguageTag(tag);
    } else if (tag == "year") {
      return QDate::currentDate().toString(QStringLiteral("yyyy")).toStdString();
    }
  }
  if (OnResolveTag) OnResolveTag(tag, result);
  return result;
}

void TAppAdmin::WriteLinkStyles(const std::string&, std::vector<std::string>& lines) {
  // The scheme's link colours, readable on its background.
  const std::string& link = HtmlLinkColor;
  lines.push_back("a { text-decoration:none; color:" + link + "; }\n");
  lines.push_back("a:link { text-decoration:none; color:" + link + "; }\n");
  lines.push_back("a:hover { text-decoration:underline; color:" + HtmlHoverColor + "; }\n");
  lines.push_back("a:active { text-decoration:underline; color:" + HtmlActiveColor + "; }\n");
  lines.push_back("a:visited { text-decoration:none; color:" + link + "; }\n");
}

void TAppAdmin::WritePageCss(std::vector<std::string>& lines) {
  // These are bare rules, so the caller has to place them inside a style element.
  lines.insert(lines.end(), {" body { font-size: 120%; } ", " td { font-size: 120%; } ",
                             " h1 { font-size: 1.75em; } ", " h2 { font-size: 1.5em; } ",
                             " h3 { font-size: 1.3em; } "});
  AddButtonStylesCss(lines);
}

// The query answers by kind: 0 markers, 1 count, 2 selected id, 3 to 5 headings, 6 link prefix, 7
// name and 8 id. Only kinds 7 and 8 use the index, which runs from 0 to count - 1.
void TAppAdmin::WritePicker(std::vector<std::string>& lines,
                            const std::function<std::string(int kind, int index)>& query) {
  int count = 0;
  try {
    count = std::stoi(query(1, 0));
  } catch (...) {
    // An answer that is no number leaves the list empty, and only heading 5 is written.
    count = 0;
  }
  const std::string selected = query(2, 0);
  const std::string prefix = query(6, 0);
  const std::string markers = query(0, 0);
  const bool plain = markers.find("[PL]") != std::string::npos;
  std::vector<std::string> names, ids;
  int selected_index = -1;
  for (int i = 0; i < count; ++i) {
    names.push_back(query(7, i));
    ids.push_back(query(8, i));
    if (ids.back() == selected) selected_index = i;
  }
  // With the second of three items selected, the usual form is heading 3, item 2, heading 4 and
  // links to items 1 and 3. With "[PL]" it is heading 5 and all three in order, item 2 as text
  // without a link.
  if (selected_index < 0 || plain) {
    lines.push_back(WrapPickerLine(5, query(5, 0), markers));
  } else {
    lines.push_back(WrapPickerLine(3, query(3, 0), markers));
    lines.push_back(WrapPickerLine(2, HtmlEscape(names[selected_index]), markers));
    lines.push_back(WrapPickerLine(4, query(4, 0), markers));
  }
  for (int i = 0; i < count; ++i) {
    const std::string name = HtmlEscape(names[i]);
    if (i != selected_index) {
      // Prefix and id are escaped together as an attribute value; the comparison with the selected
      // id above uses the raw id.
      lines.push_back(WrapPickerLine(
          6, "<a href=\"" + HtmlEscape(prefix + ids[i]) + "\">" + name + "</a>", markers));
    } else if (plain) {
      lines.push_back(WrapPickerLine(2, name, markers));
    }
  }
}

void TAppAdmin::WriteLanguagePicker(std::vector<std::string>& lines) {
  IShellAdmin& admin = ShellAdmin();
  // Kind 0 has no case of its own, so there are no markers and the lines stay in normal type. The
  // codes from kind 8 must be spelled like the answer to kind 2, or no language counts as
  // selected.
  WritePicker(lines, [&admin](int kind, int index) -> std::string {
    switch (kind) {
      case 1:
        return std::to_string(admin.GetLanguageCount());
      case 2:
        return CurrentLanguage(DefaultLanguage);
      case 3:
        return Translate("Selected language");
      case 4:
        return Translate("Change language");
      case 5:
        return Translate("Select language");
      case 6:
        return "languages:select=";
      case 7:
        return admin.GetLanguageName(index);
      case 8:
        return admin.GetLanguageCode(index);
      default:
        return {};
    }
  });
}

void TAppAdmin::WriteInstrumentPicker(std::vector<std::string>& lines) {
  // The query below uses Instruments without a null test, so the setup has to come first.
  SetupInstruments(true, true, true, "piano");
  WritePicker(lines, [this](int kind, int index) -> std::string {
    switch (kind) {
      case 1:
        return std::to_string(Instruments->Count());
      case 2:
        return Instruments->GetSelectedId();
      case 3:
        return Translate("Selected instrument");
      case 4:
        return Translate("Change instrument");
      case 5:
        return Translate("Select instrument");
      case 6:
        return "instruments:select=";
      case 7:
        return Instruments->GetInstrument(index)->GetName();
      case 8:
        return Instruments->GetInstrument(index)->GetId();
      default:
        return {};
    }
  });
}

// BuildCoursePage and WriteBookPage call these two as a pair around the page body with the same
// index, so whatever the first opens the second has to close. Here both add nothing.
void TAppAdmin::BeginPageWidth(std::vector<std::string>&, int) {}
void TAppAdmin::EndPageWidth(std::vector<std::string>&, int) {}

}  // namespace orv
