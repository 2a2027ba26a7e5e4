#include "platform/html/LineBreaks.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace orv::html {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Chinese and Japanese: radicals, CJK punctuation, kana, ideographs and the
// full-width and half-width forms. Hangul is left out: Korean sets blanks
// between words.
bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// Every such character is three or four bytes long in UTF-8, led by E2..F0.
bool MayHoldCjk(std::string_view word) {
  for (char c : word)
    if (static_cast<unsigned char>(c) >= 0xE2) return true;
  return false;
}

char32_t CodePointBefore(const QString& text, qsizetype at) {
  if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
  return text[at - 1].unicode();
}

char32_t CodePointAt(const QString& text, qsizetype at) {
  if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(text[at], text[at + 1]);
  return text[at].unicode();
}

// A word (no blanks) cut at the line breaks that touch a Chinese or Japanese
// character.
void SplitWord(std::string_view word, std::vector<TextPiece>& pieces) {
  if (!MayHoldCjk(word)) {
    pieces.push_back({std::string(word), false});
    return;
  }
  const QString text = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
  if (text.toStdString() != word) {  // not valid UTF-8: left as it came
    pieces.push_back({std::string(word), false});
    return;
  }
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  qsizetype start = 0;
  for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size();
       at = breaks.toNextBoundary()) {
    if (!IsCjk(CodePointBefore(text, at)) && !IsCjk(CodePointAt(text, at))) continue;
    pieces.push_back({text.mid(start, at - start).toStdString(), false});
    start = at;
  }
  pieces.push_back({text.mid(start).toStdString(), false});
}

}  // namespace

std::vector<TextPiece> SplitAtLineBreaks(std::string_view text) {
  std::vector<TextPiece> pieces;
  size_t word_start = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && !IsBlank(text[at])) continue;
    if (at > word_start) SplitWord(text.substr(word_start, at - word_start), pieces);
    if (at < text.size()) pieces.push_back({std::string(1, text[at]), true});
    word_start = at + 1;
  }
  return pieces;
}

}  // namespace orv::html
