/*
 * Checks SplitAtLineBreaks on plain strings, then the wrapping of Japanese text in a rendered
 * view. Most string tests join the pieces through Cuts, so an expected result reads as the text
 * with bars in it. The page test renders the viewport into a WordRecorder, whose paint engine
 * files each drawn text item by baseline and x position. Lines hands these back in reading order,
 * and the outer words of each line are held against the two lists of marks.
 */
#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <map>
#include <string>
#include <vector>

#include "platform/html/LineBreaks.h"
#include "tests/platform/HtmlTestSupport.h"

namespace orv::html {
namespace {

// The pieces as one string: "|" where a line may end between two words;
// blanks stand as themselves, each a piece of its own.
std::string Cuts(const std::vector<TextPiece>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Neighbouring blanks get no bar, so two blank pieces and one piece of two blanks look the
    // same here. Compare the TextPiece vectors where that difference matters.
    if (i > 0 && !pieces[i - 1].blank && !pieces[i].blank) out += '|';
    out += pieces[i].text;
  }
  return out;
}

TEST(LineBreaks, JapaneseBreaksNeverStartALineWithAClosingMarkNorEndOneWithAnOpeningOne) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"comma and full stop stay with what they close", "ちの場合は、ログイン。",
       "ち|の|場|合|は、|ロ|グ|イ|ン。"},
      {"prolonged sound mark and colon",
       "ニックネームまたはメール:", "ニッ|ク|ネー|ム|ま|た|は|メー|ル:"},
      {"ideographs with commas", "一、二。三", "一、|二。|三"},
      {"small kana", "ちょっとキャッシュ", "ちょっ|と|キャッ|シュ"},
      {"only small kana", "ァィゥェォヵヶゎ", "ァィゥェォヵヶゎ"},
      {"half-width forms", "ｶｯﾌﾟ｢ﾗｰﾒﾝ｣｡", "ｶｯ|ﾌﾟ|｢ﾗｰ|ﾒ|ﾝ｣｡"},
      {"brackets", "「こんにちは」と（テスト）【注意】『本』〈あ〉《い》〔注〕",
       "「こ|ん|に|ち|は」|と|（テ|ス|ト）|【注|意】|『本』|〈あ〉|《い》|〔注〕"},
      {"full-width punctuation and ellipses", "本当！？はい。…そう‥ね；で：す，よ．だ",
       "本|当！？|は|い。…|そ|う‥|ね；|で：|す，|よ．|だ"},
      {"Latin beside kana", "Orvelle 3のバージョン2.0です", "Orvelle 3|の|バー|ジョ|ン|2.0|で|す"},
      {"a Latin word stays whole", "MIDIキーボード (USB)", "MIDI|キー|ボー|ド (USB)"},
      {"beyond the basic plane", "𠮷野家", "𠮷|野|家"},
  };
  // Marks bind to their neighbours in runs: in "！？" both stay with the character before them,
  // giving "当！？" as one piece. The last case starts with a character of four UTF-8 bytes, which
  // must not be cut inside.
  for (const auto& entry : cases)
    EXPECT_EQ(Cuts(SplitAtLineBreaks(entry.text)), entry.expected) << entry.name;
}

TEST(LineBreaks, OtherTextIsCutAtBlanksOnlyAndNothingIsLost) {
  const std::string latin = "well-known a/b\t100 %\r\n«Übung»…";
  const std::vector<TextPiece> expected = {
      {"well-known", false}, {" ", true},  {"a/b", false}, {"\t", true}, {"100", false},
      {" ", true},           {"%", false}, {"\r", true},   {"\n", true}, {"«Übung»…", false}};
  // Compares the pieces themselves, because Cuts would hide the blank flags and the fact that "\r"
  // and "\n" are two pieces.
  EXPECT_EQ(SplitAtLineBreaks(latin), expected);

  EXPECT_TRUE(SplitAtLineBreaks("").empty());
  EXPECT_EQ(Cuts(SplitAtLineBreaks("  ")), "  ");
  // Korean sets blanks between its words: its syllables stay together.
  EXPECT_EQ(Cuts(SplitAtLineBreaks("안녕하세요 세계")), "안녕하세요 세계");
  // A cut character comes back as it came.
  EXPECT_EQ(Cuts(SplitAtLineBreaks("ログ\xE3\x83")), "ログ\xE3\x83");
}

// A paint device that keeps the words drawn on it, by line (their baseline)
// from left to right, and draws nothing else.
class WordRecorder : public QPaintDevice {
 public:
  explicit WordRecorder(QSize size) : size_(size), engine_(this) {}

  QPaintEngine* paintEngine() const override { return &engine_; }
  // The words of each line, left to right.
  std::vector<std::vector<std::string>> Lines() const {
    std::vector<std::vector<std::string>> lines;
    // Both maps are sorted by key, so plain iteration runs from the top line down and from left to
    // right.
    for (const auto& [baseline, words] : words_) {
      lines.emplace_back();
      for (const auto& [x, word] : words) lines.back().push_back(word);
    }
    return lines;
  }
  int Right() const { return right_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      // This metric is the pixel ratio multiplied by the scale constant, so a ratio of 1 is the
      // constant itself.
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 1000;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(WordRecorder* recorder) : recorder_(recorder) {}
    // Must report success, or the painter would not become active and no text would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      // The position arrives in the painter's coordinates; mapping it to the device lets items
      // drawn under different offsets share one set of lines. Rounding joins baselines that differ
      // by a fraction: 19.8 and 20.3 both file under 20.
      const QPointF at = painter()->transform().map(p);
      recorder_->words_[qRound(at.y())][qRound(at.x())] = item.text().toStdString();
      recorder_->right_ = std::max(recorder_->right_, qRound(at.x() + item.width()));
    }
    Type type() const override { return User; }

   private:
    WordRecorder* recorder_;
  };

  QSize size_;
  // Mutable because paintEngine() is const yet has to return a pointer to a non-const engine.
  mutable Engine engine_;
  std::map<int, std::map<int, std::string>> words_;
  int right_ = 0;
};

// The characters no line may start with, and those no line may end with.
const std::vector<std::string> kNoLineStart = {"、", "。", "，", "．", "）", "」", "』", "】",
                                               "〕", "〉", "》", "！", "？", "：", "；", "…",
                                               "ー", "ッ", "ャ", "ょ", "ぁ", ":",  "｡",  "｣"};
// Strings rather than chars, since each of these marks takes three bytes in UTF-8.
const std::vector<std::string> kNoLineEnd = {"（", "「", "『", "【", "〔", "〈", "《", "｢"};

TEST(LineBreaks, APageOfJapaneseWrapsAtEveryWidthWithoutAClosingMarkAtALineStart) {
  auto view = test::MakeView(400, 2000);
  view->LoadFromString(
      "<p>ちの場合は、ログインしてください。ニックネームまたはメール:「テスト」です。"
      "一、二。【注意】（キャッシュ）ちょっと…ｶｯﾌﾟ｢ﾗｰﾒﾝ｣｡MIDIキーボード</p>");
  const int text_left = view->MarginWidth();
  // Runs 31 widths, from 90 to exactly 300, so that line ends fall at many different characters.
  for (int width = 90; width <= 300; width += 7) {
    view->resize(width + 2 * text_left, 2000);
    // A new recorder for each width, because recorded words pile up and are not cleared.
    WordRecorder recorder(view->viewport()->size());
    view->viewport()->render(&recorder);
    const auto lines = recorder.Lines();
    // Without enough lines the checks below would pass on a blank or unwrapped page.
    ASSERT_GT(lines.size(), 2u) << "at width " << width;
    EXPECT_LE(recorder.Right(), view->viewport()->width()) << "at width " << width;
    for (const auto& line : lines) {
      // Safe on any line, as Lines creates one only for a baseline that holds a word.
      const std::string& first = line.front();
      const std::string& last = line.back();
      for (const std::string& mark : kNoLineStart)
        EXPECT_FALSE(first.starts_with(mark)) << "line starts with " << first << " at " << width;
      for (const std::string& mark : kNoLineEnd)
        EXPECT_FALSE(last.ends_with(mark)) << "line ends with " << last << " at " << width;
    }
  }
}

}  // namespace
}  // namespace orv::html
