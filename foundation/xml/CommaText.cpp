/*
 * Turns lists of strings into one line and back, and escapes single entries for attribute lists.
 * The writer quotes what the reader would split or lose, so a written list reads back with the
 * same items. The escapes are a separate step that neither list function applies, and they leave
 * commas alone, so an entry holding one still needs the quotes.
 */
#include "foundation/xml/CommaText.h"

namespace orv {

namespace {

// The cast keeps bytes from 128 up, as in UTF-8 letters, from counting as blanks where char is
// signed.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

// Reads a double-quoted item starting at text[pos] == '"'; a missing closing
// quote takes the rest of the text.
std::string ReadQuoted(std::string_view text, size_t& pos) {
  std::string item;
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c != '"') {
      item += c;
    } else if (pos < text.size() && text[pos] == '"') {
      // A doubled quote adds one quote and the item goes on; a single one ends it.
      item += '"';
      ++pos;
    } else {
      break;
    }
  }
  return item;
}

}  // namespace

// Each pass takes one item and at most one comma, so blanks alone separate too: a b,c gives three
// items, and a,,b gives a, an empty item and b.
std::vector<std::string> ReadCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t pos = 0;
  const size_t n = text.size();
  while (pos < n && IsBlank(text[pos])) ++pos;
  while (pos < n) {
    if (text[pos] == '"') {
      items.push_back(ReadQuoted(text, pos));
    } else {
      size_t start = pos;
      while (pos < n && !IsBlank(text[pos]) && text[pos] != ',') ++pos;
      items.emplace_back(text.substr(start, pos - start));
    }
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos < n && text[pos] == ',') {
      // The loop stops after a final comma, so the empty item behind it is added here.
      if (pos + 1 == n) items.emplace_back();
      ++pos;
      while (pos < n && IsBlank(text[pos])) ++pos;
    }
  }
  return items;
}

std::string WriteCommaText(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& item = items[i];
    // Without quotes, a list of one empty item would be written like an empty list.
    bool quote = item.empty();
    for (char c : item) {
      if (IsBlank(c) || c == ',' || c == '"') quote = true;
    }
    if (!quote) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::string EscapeAttrEntry(std::string_view entry) {
  std::string out;
  out.reserve(entry.size());
  for (char c : entry) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += "\\s";
        break;
      case '"':
        out += "\\Q";
        break;
      case '\'':
        out += "\\q";
        break;
      case '<':
        out += "\\a";
        break;
      case '>':
        out += "\\b";
        break;
      case '\\':
        // Doubled so that a backslash before an n in the entry does not read back as a line feed.
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeAttrEntry(std::string_view entry) {
  std::string out;
  out.reserve(entry.size());
  for (size_t i = 0; i < entry.size(); ++i) {
    char c = entry[i];
    if (c != '\\' || i + 1 == entry.size()) {
      out += c;
      continue;
    }
    char decoded = 0;
    switch (entry[i + 1]) {
      case 't':
        decoded = '\t';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 's':
        decoded = ' ';
        break;
      case 'Q':
        decoded = '"';
        break;
      case 'q':
        decoded = '\'';
        break;
      case 'a':
        decoded = '<';
        break;
      case 'b':
        decoded = '>';
        break;
      case '\\':
        decoded = '\\';
        break;
      default:
        break;
    }
    // Zero marks an unknown escape: only the backslash is copied, and the next pass copies the
    // character after it.
    if (decoded == 0) {
      out += c;
    } else {
      out += decoded;
      ++i;
    }
  }
  return out;
}

}  // namespace orv
