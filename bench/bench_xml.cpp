// XML text speed: parse (bytes -> tree, and freeing the tree) and write
// (tree -> bytes) of a 5 MB history-like document, measured for our reader
// and writers and for pugixml and tinyxml2 on the same bytes in the same run.
// Each parse case also reports the heap bytes per element its tree holds.
// DeepChains reads twenty chains of 1000 nested elements. The AddChildFind
// cases check that a lookup among many siblings does not grow with their
// number. The ratios against the peers and the goals are printed at the end.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <tinyxml2.h>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "bench/BenchRatios.h"
#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"

namespace {

using orv::TXMLNode;

// A lower bound, not an exact size: MakeHistory stops at the first check that finds at least this
// many bytes, so the text ends somewhat above 5 MB.
constexpr size_t kDocumentBytes = 5 * 1024 * 1024;

// Gives 14 digits, date then time. Each month has 28 days here, so the day stays valid in any
// month: day 30 gives month 1 + 30 / 28 = 2 and day 1 + 30 % 28 = 3, "20260203". After 336 days
// the dates start again, as the year is fixed. Seconds past a full day wrap to the next midnight
// without moving the date.
std::string Stamp(int day, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2026%02d%02d%02d%02d%02d", 1 + day / 28 % 12, 1 + day % 28,
                second / 3600 % 24, second / 60 % 60, second % 60);
  return text;
}

// Day nodes with multi-line notes, value nodes with "tm" stamps, counters
// and activity records, until the text is 5 MB long.
std::unique_ptr<TXMLNode> MakeHistory() {
  auto root = std::make_unique<TXMLNode>("history");
  root->SetAttr("purpose", "speed_drills");
  root->SetAttr("client", "W-4F2A19C0");
  for (int day = 0;; ++day) {
    TXMLNode* d = root->AddChild("day");
    // The first eight characters of the stamp are the date alone.
    d->SetAttr("dt", Stamp(day, 0).substr(0, 8));
    // The line breaks and the "<" are deliberate content: a "<" inside text has to be escaped in
    // XML, so writing and parsing this node goes beyond plain copying.
    d->AddChildWithText("notes",
                        "Warm-up at 80 bpm\r\nChromatic run, clean\r\nSpeed set 3 < 140 bpm");
    TXMLNode* values = d->AddChild("values");
    for (int i = 0; i < 12; ++i) {
      // Values stay within 90 to 169 and vary by day and position: day 1, i 2 gives 90 + (7 + 26)
      // % 80 = 123.
      TXMLNode* v = values->AddChildWithText("v", std::to_string(90 + (day * 7 + i * 13) % 80));
      v->SetAttr("tm", Stamp(day, 3600 * 9 + i * 97));
    }
    TXMLNode* counters = d->AddChild("counters");
    counters->AddChildWithText("played", std::to_string(day * 3 + 11));
    counters->AddChildWithText("correct", std::to_string(day * 2 + 7));
    counters->AddChildWithText("minutes", std::to_string(day % 90));
    for (int a = 0; a < 6; ++a) {
      TXMLNode* act = d->AddChild("activity");
      act->SetAttr("tm", Stamp(day, 3600 * 10 + a * 311));
      act->SetAttr("kind", a % 2 ? "drill" : "ear");
      act->SetAttr("id", "phrase_" + std::to_string(day * 6 + a));
      act->SetAttr("speed", std::to_string(100 + a * 5));
      act->SetAttr("ok", a % 3 ? "1" : "0");
    }
    // GetSource writes out the whole tree, so checking the size after each day would make building
    // quadratic. The check runs on day 0 and then every 64th day, which lets the document
    // overshoot by up to 64 days.
    if (day % 64 == 0 && root->GetSource().size() >= kDocumentBytes) break;
  }
  return root;
}

// Built on the first call and kept until the program ends, so the cases share one set of bytes and
// may hold references to it. The bytes come from our own writer, and the tree they were made from
// is freed at once.
const std::string& Document() {
  static const std::string text = MakeHistory()->GetSource();
  return text;
}

// Counts the node itself and then its subtree, one call level per nesting level.
int CountElements(const TXMLNode& node) {
  int count = 1;
  for (const TXMLNode* child : node) count += CountElements(*child);
  return count;
}

// The glibc figure for bytes in allocated blocks. It covers the whole heap, so only the difference
// between two readings says something about one tree.
size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// Every case is rated by the size of the source document, also the Format cases, whose indented
// output is longer. That keeps the rates comparable between libraries. It has to run after the
// timed loop, when the iteration count is final.
void ReportBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}

// Heap bytes per element of a tree that Make builds and keeps.
template <class Make>
void ReportMemoryPerNode(benchmark::State& state, Make make) {
  // The library may run a case several times while it settles the iteration count, and the static
  // keeps the count from being repeated. Each Make type has its own copy. The count is taken with
  // our parser for the peers too, so all are divided by the same number.
  static int elements = 0;
  if (elements == 0) {
    TXMLNode node;
    node.SetSource(Document());
    elements = CountElements(node);
  }
  // The counting tree above is already freed at this point, so it does not disturb the reading.
  // The new tree must stay alive in keep until the second reading; a difference of 12,000,000
  // bytes over 100,000 elements would report 120.
  const size_t before = HeapInUse();
  auto keep = make();
  const size_t after = HeapInUse();
  benchmark::DoNotOptimize(keep);
  state.counters["bytes_per_node"] = static_cast<double>(after - before) / elements;
  state.counters["elements"] = elements;
}

void BM_Parse5MB_Ours(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    auto node = std::make_unique<TXMLNode>();
    if (!node->SetSource(text)) state.SkipWithError("parse failed");
    // Freed inside the loop, so releasing the tree is part of the measured time.
    node.reset();
  }
  ReportBytes(state);
  ReportMemoryPerNode(state, [&] {
    auto node = std::make_unique<TXMLNode>();
    node->SetSource(text);
    return node;
  });
}

void BM_Parse5MB_Pugixml(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    auto doc = std::make_unique<pugi::xml_document>();
    // load_buffer copies the text into a buffer of its own and leaves the source untouched, so
    // each pass parses the same bytes and the copy is part of the time.
    if (!doc->load_buffer(text.data(), text.size())) state.SkipWithError("parse failed");
    doc.reset();
  }
  ReportBytes(state);
  ReportMemoryPerNode(state, [&] {
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(text.data(), text.size());
    return doc;
  });
}

void BM_Parse5MB_Tinyxml2(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    auto doc = std::make_unique<tinyxml2::XMLDocument>();
    if (doc->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
      state.SkipWithError("parse failed");
    }
    doc.reset();
  }
  ReportBytes(state);
  ReportMemoryPerNode(state, [&] {
    auto doc = std::make_unique<tinyxml2::XMLDocument>();
    doc->Parse(text.data(), text.size());
    return doc;
  });
}

// Twenty chains of 1000 nested elements, side by side under one root.
const std::string& DeepChains() {
  // Each chain is 3000 + 1 + 4000 = 7001 bytes, so the whole text is only 140,027 bytes with
  // 20,001 elements. With so little text, any cost that grows with nesting depth stands out.
  static const std::string text = [] {
    std::string chain;
    for (int i = 0; i < 1000; ++i) chain += "<d>";
    chain += "x";
    for (int i = 0; i < 1000; ++i) chain += "</d>";
    std::string all = "<r>";
    for (int i = 0; i < 20; ++i) all += chain;
    return all + "</r>";
  }();
  return text;
}

void BM_DeepChains_Ours(benchmark::State& state) {
  for (auto _ : state) {
    auto node = std::make_unique<TXMLNode>();
    if (!node->SetSource(DeepChains())) state.SkipWithError("parse failed");
    node.reset();
  }
}

void BM_DeepChains_Pugixml(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_buffer(DeepChains().data(), DeepChains().size())) {
      state.SkipWithError("parse failed");
    }
    doc.reset();
  }
}

// Collects pugixml's output in memory. The library may hand it over in several pieces, so write
// appends.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

// Write: one line (GetSource and the peers' compact output); Format: one
// element per line with indentation (FormatXml with a tab).
void BM_Write5MB_Ours(benchmark::State& state) {
  // The tree is parsed once before the loop; only writing is timed.
  TXMLNode node;
  node.SetSource(Document());
  for (auto _ : state) benchmark::DoNotOptimize(node.GetSource());
  ReportBytes(state);
}

void BM_Write5MB_Pugixml(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_buffer(Document().data(), Document().size());
  for (auto _ : state) {
    StringWriter writer;
    // format_raw drops line breaks and indentation. Without format_no_declaration pugixml would
    // add an XML declaration of its own in front.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    benchmark::DoNotOptimize(writer.text);
  }
  ReportBytes(state);
}

void BM_Write5MB_Tinyxml2(benchmark::State& state) {
  tinyxml2::XMLDocument doc;
  doc.Parse(Document().data(), Document().size());
  for (auto _ : state) {
    // With no file given the printer writes to memory, and true selects compact output. A new
    // printer per pass is needed because one printer would keep adding to its earlier text.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  ReportBytes(state);
}

void BM_Format5MB_Ours(benchmark::State& state) {
  TXMLNode node;
  node.SetSource(Document());
  for (auto _ : state) benchmark::DoNotOptimize(node.FormatXml("\t"));
  ReportBytes(state);
}

void BM_Format5MB_Pugixml(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_buffer(Document().data(), Document().size());
  for (auto _ : state) {
    StringWriter writer;
    // Same tab indentation as FormatXml above.
    doc.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration);
    benchmark::DoNotOptimize(writer.text);
  }
  ReportBytes(state);
}

void BM_Format5MB_Tinyxml2(benchmark::State& state) {
  tinyxml2::XMLDocument doc;
  doc.Parse(Document().data(), Document().size());
  for (auto _ : state) {
    // false selects the indented layout, which tinyxml2 builds with spaces rather than tabs.
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    benchmark::DoNotOptimize(printer.CStr());
  }
  ReportBytes(state);
}

// AddChild plus FindNode and FindPath of the new, late tag among N siblings.
void BM_AddChildFind_Ours(benchmark::State& state) {
  // N is only the starting number of siblings, as each pass adds one more. Every tag is new
  // ("late0", "late1" and so on) and sits at the end, so a search from the front would have to
  // pass all earlier children.
  TXMLNode parent("list");
  for (int i = 0; i < state.range(0); ++i) parent.AddChild("item" + std::to_string(i));
  int late = 0;
  for (auto _ : state) {
    const std::string tag = "late" + std::to_string(late++);
    parent.AddChild(tag);
    benchmark::DoNotOptimize(parent.FindNode(tag, false));
    benchmark::DoNotOptimize(parent.FindPath(tag));
  }
}

}  // namespace

BENCHMARK(BM_Parse5MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse5MB_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse5MB_Tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write5MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write5MB_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write5MB_Tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format5MB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format5MB_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Format5MB_Tinyxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepChains_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepChains_Pugixml)->Unit(benchmark::kMillisecond);
// The argument becomes state.range(0). Compare the three times with each other: similar values
// mean that the sibling count does not matter.
BENCHMARK(BM_AddChildFind_Ours)->Arg(1000)->Arg(10000)->Arg(50000);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows; whatever remains is a mistake on the command line
  // and ends the run before any measuring.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  orv::bench::RatioReporter reporter;
  // Fills the reporter, so it has to come before the Ratio and Seconds queries below.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each ratio with its goal (none for the works without one).
  const struct {
    const char* work;
    const char* peer;
    // The highest ratio that still counts as met; 0 means that no goal is printed. With a goal of
    // 3.0, a ratio of 2.50 is met and 3.20 is missed.
    double goal;
  } ratios[] = {{"Parse5MB", "Pugixml", 3.0}, {"Parse5MB", "Tinyxml2", 0.8},
                {"Write5MB", "Pugixml", 2.0}, {"Write5MB", "Tinyxml2", 0.8},
                {"Format5MB", "Pugixml", 0},  {"Format5MB", "Tinyxml2", 0},
                {"DeepChains", "Pugixml", 0}};
  for (const auto& r : ratios) {
    const auto ratio = reporter.Ratio(r.work, r.peer);
    // A pair without a ratio is left out of the list instead of printing a made-up number.
    if (!ratio) continue;
    std::printf("ratio %-12s ours / %-8s = %.2f", r.work, r.peer, *ratio);
    if (r.goal > 0)
      std::printf("  (goal <= %.2f: %s)", r.goal, *ratio <= r.goal ? "met" : "missed");
    std::printf("\n");
  }
  // Takes the full benchmark name, where Ratio takes just the work and the peer. The value is in
  // seconds: 0.0125 prints as 12.50 ms and meets the goal.
  if (const auto deep = reporter.Seconds("BM_DeepChains_Ours")) {
    std::printf("DeepChains ours %.2f ms (goal under 20 ms: %s)\n", *deep * 1000,
                *deep < 0.020 ? "met" : "missed");
  }
  benchmark::Shutdown();
  // Missed goals show up in the printed text only; the exit status stays 0.
  return 0;
}
