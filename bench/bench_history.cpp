// Dated histories: appending 50 000 entries inside one open/release bracket,
// saving them, and reloading a folder of 50 000 entries over 500 days. The
// reload is set against the same work done over pugixml: list the folder's
// history files, load them in path order, take every day's entry lines (the
// day tag put in front, repeated keys numbered), then sort the lines and drop
// duplicates. The saves (the 50 000 entries; one answer in a history of about
// 300 KB, with the file open and with its opening) are set against the same
// tree formatted and written whole through the safe writer, with no list of
// waiting saves and no merge ("PlainWrite"). The ratios are printed after the
// run. A read of a file new to the program, after 10 and 10 000 files known,
// is set against the same read kept in a plain map ("PlainMap"); a
// deletion of a file the program read, and a document the sync receives as
// new, with 10 and 10 000 files known, against the same removal by a plain
// std::filesystem::remove ("PlainRemove") and the same write and read kept
// in a plain map ("PlainWrite"); a deletion of a file not on disk with 50
// pages open against the same plain removal.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatios.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/XmlFile.h"

namespace orv {
namespace {

constexpr int kEntries = 50000;
constexpr int kDays = 500;
// About 300 KB of history over 50 days, in one file.
constexpr int kAnswerEntries = 18000;
constexpr int kAnswerDays = 50;

std::filesystem::path& BenchFolder() {
  static std::filesystem::path folder = [] {
    char pattern[] = "/tmp/bench_history_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::filesystem::path(made ? made : "/tmp/bench_history");
  }();
  return folder;
}

double Start() {
  double value = 0;
  TryEncodeDateTime({2024, 3, 7, 8, 0, 0, 0}, value);
  return value;
}

std::string EntryText(int i) {
  return "E" + std::to_string(i % 97) + "S" + std::to_string(i % 3) + "T" + std::to_string(i);
}

// Fills one history, writing the given number of entries per day.
void Fill(TAppHistory& history, ManualClock& clock, int entries, int per_day) {
  for (int i = 0; i < entries; ++i) {
    if (i % per_day == 0) {
      if (i > 0) history.ReleaseFile(false);
      clock.SetNow(Start() + i / per_day);
      history.OpenFile();
    }
    clock.SetNow(clock.Now() + 7.0 / 86400.0);
    history.AddEntry(EntryText(i), false, false);
  }
  history.ReleaseFile(false);
}

void BM_Append50k_Ours(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ManualClock clock(Start());
    ScopedClock scoped(clock);
    const std::string root = (BenchFolder() / ("append" + std::to_string(run++))).string();
    SetUserHistoryFolderHook([root] { return root; });
    TAppHistory history("bench_append", "A", 3);
    history.OpenFile();
    state.ResumeTiming();
    for (int i = 0; i < kEntries; ++i) {
      clock.SetNow(clock.Now() + 7.0 / 86400.0);
      history.AddEntry(EntryText(i), false, false);
    }
    state.PauseTiming();
    history.ReleaseFile(true);
    std::filesystem::remove_all(root);
    state.ResumeTiming();
  }
}

// A history of the 50 000 entries in a fresh folder, open and not yet saved.
struct Unsaved50k {
  explicit Unsaved50k(const std::string& name)
      : clock(Start()), scoped(clock), root((BenchFolder() / name).string()) {
    SetUserHistoryFolderHook([folder = root] { return folder; });
    history = std::make_unique<TAppHistory>("bench_save", "A", 3);
    history->OpenFile();
    for (int i = 0; i < kEntries; ++i) {
      clock.SetNow(clock.Now() + 7.0 / 86400.0);
      history->AddEntry(EntryText(i), false, false);
    }
  }
  ~Unsaved50k() {
    history->ReleaseFile(true);
    history.reset();
    std::filesystem::remove_all(root);
  }
  ManualClock clock;
  ScopedClock scoped;
  std::string root;
  std::unique_ptr<TAppHistory> history;
};

void BM_Save50k_Ours(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Unsaved50k unsaved("save" + std::to_string(run++));
      state.ResumeTiming();
      unsaved.history->FlushFile();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

// The 50 000 entries of BM_Save50k_Ours written the plain way.
void BM_Save50k_PlainWrite(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Unsaved50k unsaved("plain" + std::to_string(run++));
      TAppHistory& history = *unsaved.history;
      const TXMLNode& tree = *history.CurrentFile;
      const std::string file = history.CurrentFile->FileName;
      state.ResumeTiming();
      benchmark::DoNotOptimize(SaveFileText(tree.FormatXml("\t"), file));
      state.PauseTiming();
      history.Modified = false;  // written above
    }
    state.ResumeTiming();
  }
}

// The history "bench_<Name>" of Entries over Days, written into the folder
// Name of the bench folder in files of at most Max_file_size bytes (0: one
// file); answers the folder.
std::string WrittenHistory(const std::string& name, int max_file_size, int entries, int days) {
  const std::string folder = (BenchFolder() / name).string();
  ManualClock clock(Start());
  ScopedClock scoped(clock);
  SetUserHistoryFolderHook([folder] { return folder; });
  TAppHistory history("bench_" + name, "A", 3);
  history.MaxFileSize = max_file_size;
  Fill(history, clock, entries, entries / days);
  return folder;
}

// The history file of the answer cases, written once; each case works on a
// copy of its own.
std::string AnswerHistoryFile() {
  static const std::string file = [] {
    const std::string folder = WrittenHistory("answer", 0, kAnswerEntries, kAnswerDays);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() == ".sync") return entry.path().string();
    }
    return std::string();
  }();
  return file;
}

// A fresh folder holding a copy of the answer history; answers its path.
std::string CopyOfAnswerHistory(const std::string& name) {
  const std::filesystem::path folder = BenchFolder() / name / "bench" / "bench_answer";
  std::filesystem::remove_all(BenchFolder() / name);
  std::filesystem::create_directories(folder);
  const std::filesystem::path source = AnswerHistoryFile();
  std::filesystem::copy_file(source, folder / source.filename());
  return (folder / source.filename()).string();
}

// The answer's time: the day after the last one of the history.
double AnswerTime() {
  return Start() + kAnswerDays + 0.5;
}

// The plain way to add an answer: the line appended to the last day.
void AppendPlainAnswer(TXMLNode& tree, int i) {
  TXMLNode* day = tree.FindNode("history", true)->GetChild(-1);
  day->AppendToText("\n");
  day->AppendToText("120000=" + EntryText(i));
}

void BM_AnswerSave_Ours(benchmark::State& state) {
  const std::string file = CopyOfAnswerHistory("answer_save_ours");
  const std::string root = (BenchFolder() / "answer_save_ours").string() + "/";
  SetUserHistoryFolderHook([root] { return root; });
  ManualClock clock(AnswerTime());
  ScopedClock scoped(clock);
  TAppHistory history("bench_answer", "A", 3);
  history.MaxFileSize = 0;
  history.OpenFile();
  int i = 0;
  for (auto _ : state) {
    clock.SetNow(clock.Now() + 7.0 / 86400.0);
    history.AddEntry(EntryText(i++), false, true);
  }
  history.ReleaseFile(true);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

void BM_AnswerSave_PlainWrite(benchmark::State& state) {
  const std::string file = CopyOfAnswerHistory("answer_save_plain");
  TXMLNode tree("file");
  tree.LoadFromFile(file);
  int i = 0;
  for (auto _ : state) {
    AppendPlainAnswer(tree, i++);
    benchmark::DoNotOptimize(SaveFileText(tree.FormatXml("\t"), file));
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

// One answer with the history file opened for it and closed afterwards.
void BM_Answer_Ours(benchmark::State& state) {
  CopyOfAnswerHistory("answer_ours");
  const std::string root = (BenchFolder() / "answer_ours").string() + "/";
  SetUserHistoryFolderHook([root] { return root; });
  ManualClock clock(AnswerTime());
  ScopedClock scoped(clock);
  int i = 0;
  for (auto _ : state) {
    TAppHistory history("bench_answer", "A", 3);
    history.MaxFileSize = 0;
    clock.SetNow(clock.Now() + 7.0 / 86400.0);
    history.AddEntry(EntryText(i++), false, true);
  }
}

void BM_Answer_PlainWrite(benchmark::State& state) {
  const std::string file = CopyOfAnswerHistory("answer_plain");
  int i = 0;
  for (auto _ : state) {
    TXMLNode tree("file");
    tree.LoadFromFile(file);
    AppendPlainAnswer(tree, i++);
    benchmark::DoNotOptimize(SaveFileText(tree.FormatXml("\t"), file));
  }
}

// The folder of the reload cases, written once.
std::string ReloadRoot() {
  static const std::string root = WrittenHistory("reload", 100000, kEntries, kDays);
  return root;
}

void BM_Reload50k_Ours(benchmark::State& state) {
  const std::string root = ReloadRoot();
  SetUserHistoryFolderHook([root] { return root; });
  ManualClock clock(Start() + kDays + 1);
  ScopedClock scoped(clock);
  TAppHistory history("bench_reload", "A", 3);
  history.MaxFileSize = 100000;
  for (auto _ : state) {
    history.Reload({});
    benchmark::DoNotOptimize(history.GetLineCount());
  }
  state.counters["lines"] = history.GetLineCount();
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The entry lines of one day, as the history reads them.
void AddDayLines(const std::string& tag, std::string_view text, std::vector<std::string>& lines) {
  std::string previous_key;
  int repeat = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const bool tagged = line.starts_with(tag);
    if (line.size() + (tagged ? 0 : tag.size()) < 10) continue;
    std::string entry;
    entry.reserve(tag.size() + line.size() + 4);
    if (!tagged) entry = tag;
    const size_t eq = line.find('=');
    const std::string_view key = line.substr(0, eq);
    if (eq != std::string_view::npos && !previous_key.empty() && key == previous_key) {
      char marker[16];
      std::snprintf(marker, sizeof marker, "~%.3d", repeat++);
      entry.append(key).append(marker).append(line.substr(eq));
    } else {
      previous_key = key;
      repeat = 0;
      entry.append(line);
    }
    lines.push_back(std::move(entry));
  }
}

void BM_Reload50k_Pugixml(benchmark::State& state) {
  const std::string root = ReloadRoot();
  size_t count = 0, files = 0;
  for (auto _ : state) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() == ".sync") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> lines;
    for (const std::string& path : paths) {
      pugi::xml_document doc;
      if (!doc.load_file(path.c_str())) continue;
      for (const pugi::xml_node day : doc.first_child().child("history").children()) {
        const std::string tag = day.name();
        if (tag.size() < 5 || tag.front() != 'D') continue;
        AddDayLines(tag, day.text().get(), lines);
      }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    count = lines.size();
    files = paths.size();
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(count);
  state.counters["files"] = static_cast<double>(files);
}

// ---- A read of a file new to the program ------------------------------------
// A read of a file the program has not met yet, once it knows Known files
// (their leaves all distinct, or all "x.xml" in folders of their own): the
// path made canonical, the file read and parsed, and what the program
// knows of files looked up and told of the read. The peer does the same
// read and keeps the text in a plain std::unordered_map by canonical path.

constexpr int kNewFileReads = 1000;

// The files of one case: Known read before the case, Fresh one per read.
struct KnownAndFresh {
  std::vector<std::string> known;
  std::vector<std::string> fresh;
};

std::string FileOfCase(const std::filesystem::path& folder, const std::string& stem,
                       bool same_named) {
  const std::filesystem::path file =
      same_named ? folder / stem / "x.xml" : folder / (stem + ".xml");
  std::filesystem::create_directories(file.parent_path());
  // Written plainly: the cases make thousands, and time none of them.
  std::ofstream(file, std::ios::binary) << "<doc>\r\n\t<i>" << stem << "</i>\r\n</doc>\r\n";
  return file.string();
}

KnownAndFresh FilesOfCase(const std::string& name, int known, bool same_named) {
  const std::filesystem::path folder = BenchFolder() / name;
  std::filesystem::remove_all(folder);
  KnownAndFresh files;
  for (int i = 0; i < known; ++i)
    files.known.push_back(FileOfCase(folder, "k" + std::to_string(i), same_named));
  for (int i = 0; i < kNewFileReads; ++i)
    files.fresh.push_back(FileOfCase(folder, "n" + std::to_string(i), same_named));
  return files;
}

// File read whole by a page: the program knows it from then on.
void ReadAsAPage(const std::string& file) {
  TXmlFile doc("doc");
  doc.FileName = file;
  doc.LoadFromFile(file);
}

template <int Known, bool SameNamed>
void BM_ReadAfterKnown_Ours(benchmark::State& state) {
  const std::string name = "known_ours_" + std::to_string(Known) + (SameNamed ? "_same" : "");
  const KnownAndFresh files = FilesOfCase(name, Known, SameNamed);
  // The program knows the Known files: it read them.
  for (const std::string& file : files.known) ReadAsAPage(file);
  size_t next = 0;
  const size_t heap = mallinfo2().uordblks;
  for (auto _ : state) {
    TXmlFile doc("doc");
    doc.FileName = files.fresh[next++];
    benchmark::DoNotOptimize(doc.LoadFromFile(doc.FileName));
  }
  // What each read leaves on the heap: what the program knows of the file.
  state.counters["heap_per_read"] =
      static_cast<double>(mallinfo2().uordblks - heap) / static_cast<double>(next);
  // What it knows of them goes with the case.
  ForgetKnownFiles(CanonicalPath((BenchFolder() / name).string()));
}

template <int Known, bool SameNamed>
void BM_ReadAfterKnown_PlainMap(benchmark::State& state) {
  const std::string name = "known_plain_" + std::to_string(Known) + (SameNamed ? "_same" : "");
  const KnownAndFresh files = FilesOfCase(name, Known, SameNamed);
  std::unordered_map<std::string, std::string> known;
  for (const std::string& file : files.known)
    known.emplace(CanonicalPath(file), LoadFileText(file));
  size_t next = 0;
  const size_t heap = mallinfo2().uordblks;
  for (auto _ : state) {
    const std::string& file = files.fresh[next++];
    const std::string path = CanonicalPath(file);
    std::string text = LoadFileText(file);
    TXMLNode doc("doc");
    benchmark::DoNotOptimize(doc.SetSource(text));
    if (!known.contains(path)) known.emplace(path, std::move(text));
  }
  state.counters["heap_per_read"] =
      static_cast<double>(mallinfo2().uordblks - heap) / static_cast<double>(next);
}

void BM_ReadAfter10Known_Ours(benchmark::State& state) {
  BM_ReadAfterKnown_Ours<10, false>(state);
}
void BM_ReadAfter10Known_PlainMap(benchmark::State& state) {
  BM_ReadAfterKnown_PlainMap<10, false>(state);
}
void BM_ReadAfter10kKnown_Ours(benchmark::State& state) {
  BM_ReadAfterKnown_Ours<10000, false>(state);
}
void BM_ReadAfter10kKnown_PlainMap(benchmark::State& state) {
  BM_ReadAfterKnown_PlainMap<10000, false>(state);
}
void BM_ReadAfter10SameNamed_Ours(benchmark::State& state) {
  BM_ReadAfterKnown_Ours<10, true>(state);
}
void BM_ReadAfter10SameNamed_PlainMap(benchmark::State& state) {
  BM_ReadAfterKnown_PlainMap<10, true>(state);
}
void BM_ReadAfter10kSameNamed_Ours(benchmark::State& state) {
  BM_ReadAfterKnown_Ours<10000, true>(state);
}
void BM_ReadAfter10kSameNamed_PlainMap(benchmark::State& state) {
  BM_ReadAfterKnown_PlainMap<10000, true>(state);
}

// ---- A deletion, and a document received as new ------------------------------
// Once the program knows Known files (it read them): a file it read is
// deleted, and what it knew of it forgotten at the next taking of the save
// list's lock (here the question for the next retry, which does nothing
// else); the peer removes the same file with std::filesystem::remove. A
// document the sync receives as new is written where no file was: what was
// known of one there is forgotten, the text written and read as a document;
// the peer writes and reads the same text and keeps it in a plain map.

constexpr int kDeletions = 1000;

// The work of one iteration of each case, out of line, so that an
// instruction count (valgrind --tool=callgrind --toggle-collect=...) can
// take it alone.
[[gnu::noinline]] void DeleteOne_Ours(const std::string& file) {
  benchmark::DoNotOptimize(DeleteFileIfExists(file));
  benchmark::DoNotOptimize(NextSaveRetry());
}

[[gnu::noinline]] void DeleteOne_PlainRemove(const std::string& file) {
  std::error_code error;
  benchmark::DoNotOptimize(std::filesystem::remove(file, error));
}

[[gnu::noinline]] void ReceiveOne_Ours(const std::string& file, const std::string& text) {
  ForgetKnownFiles(CanonicalPath(file));
  benchmark::DoNotOptimize(SaveFileText(text, file));
  TXmlFile doc("doc");
  doc.FileName = file;
  benchmark::DoNotOptimize(doc.LoadFromFile(file));
}

[[gnu::noinline]] void ReceiveOne_PlainWrite(const std::string& file, const std::string& text,
                                             std::unordered_map<std::string, std::string>& known) {
  const std::string path = CanonicalPath(file);
  benchmark::DoNotOptimize(SaveFileText(text, file));
  std::string read = LoadFileText(file);
  TXMLNode doc("doc");
  benchmark::DoNotOptimize(doc.SetSource(read));
  known.insert_or_assign(path, std::move(read));
}

template <int Known>
void BM_DeleteAfterKnown_Ours(benchmark::State& state) {
  const std::string name = "delete_ours_" + std::to_string(Known);
  const KnownAndFresh files = FilesOfCase(name, Known, false);
  for (const std::string& file : files.known) ReadAsAPage(file);
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& file = files.fresh[next++];
    ReadAsAPage(file);
    state.ResumeTiming();
    DeleteOne_Ours(file);
  }
  DeleteFolderTree((BenchFolder() / name).string());
}

template <int Known>
void BM_DeleteAfterKnown_PlainRemove(benchmark::State& state) {
  const std::string name = "delete_plain_" + std::to_string(Known);
  const KnownAndFresh files = FilesOfCase(name, Known, false);
  size_t next = 0;
  for (auto _ : state) DeleteOne_PlainRemove(files.fresh[next++]);
  std::filesystem::remove_all(BenchFolder() / name);
}

// The text of the Ith document received, and where it goes.
std::string ReceivedText(size_t i) {
  return "<doc>\r\n\t<i>r" + std::to_string(i) + "</i>\r\n</doc>\r\n";
}

std::string ReceivedFile(const std::string& name, size_t i) {
  return (BenchFolder() / name / ("r" + std::to_string(i) + ".xml")).string();
}

template <int Known>
void BM_ReceiveNewAfterKnown_Ours(benchmark::State& state) {
  const std::string name = "receive_ours_" + std::to_string(Known);
  const KnownAndFresh files = FilesOfCase(name, Known, false);
  for (const std::string& file : files.known) ReadAsAPage(file);
  size_t next = 0;
  for (auto _ : state) {
    ReceiveOne_Ours(ReceivedFile(name, next), ReceivedText(next));
    ++next;
  }
  DeleteFolderTree((BenchFolder() / name).string());
}

template <int Known>
void BM_ReceiveNewAfterKnown_PlainWrite(benchmark::State& state) {
  const std::string name = "receive_plain_" + std::to_string(Known);
  const KnownAndFresh files = FilesOfCase(name, Known, false);
  std::unordered_map<std::string, std::string> known;
  for (const std::string& file : files.known)
    known.emplace(CanonicalPath(file), LoadFileText(file));
  size_t next = 0;
  for (auto _ : state) {
    ReceiveOne_PlainWrite(ReceivedFile(name, next), ReceivedText(next), known);
    ++next;
  }
  std::filesystem::remove_all(BenchFolder() / name);
}

// ---- A deletion of a file not on disk, with pages open ------------------------
// The stale ".new" check of every save deletes a file that is not there,
// while the program holds Open documents open, each a page bound to a file
// of its own: what was known of the path is forgotten at the next taking of
// the save list's lock (the question for the next retry). The peer removes
// the same missing file with std::filesystem::remove.

template <int Open>
void BM_DeleteAbsentOpen_Ours(benchmark::State& state) {
  const std::string name = "absent_ours_" + std::to_string(Open);
  const KnownAndFresh files = FilesOfCase(name, Open, false);
  std::vector<std::unique_ptr<TXmlFile>> pages;
  for (const std::string& file : files.known)
    pages.push_back(TXmlFile::CreateFromFile(file, false));
  const std::string missing = (BenchFolder() / name / "k0.xml.new").string();
  for (auto _ : state) DeleteOne_Ours(missing);
  pages.clear();
  DeleteFolderTree((BenchFolder() / name).string());
}

template <int Open>
void BM_DeleteAbsentOpen_PlainRemove(benchmark::State& state) {
  const std::string name = "absent_plain_" + std::to_string(Open);
  std::filesystem::create_directories(BenchFolder() / name);
  const std::string missing = (BenchFolder() / name / "k0.xml.new").string();
  for (auto _ : state) DeleteOne_PlainRemove(missing);
  std::filesystem::remove_all(BenchFolder() / name);
}

// The deletion and the received document, ours and the peer's, each with
// Known files known: BM_Delete<Count>Known_<Who>, BM_ReceiveNew<Count>Known_<Who>.
template <int Known>
void RegisterKnownCases(const std::string& count) {
  const auto add = [](const std::string& name, void (*run)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Iterations(kDeletions)
        ->Unit(benchmark::kMicrosecond);
  };
  add("BM_Delete" + count + "Known_Ours", BM_DeleteAfterKnown_Ours<Known>);
  add("BM_Delete" + count + "Known_PlainRemove", BM_DeleteAfterKnown_PlainRemove<Known>);
  add("BM_ReceiveNew" + count + "Known_Ours", BM_ReceiveNewAfterKnown_Ours<Known>);
  add("BM_ReceiveNew" + count + "Known_PlainWrite", BM_ReceiveNewAfterKnown_PlainWrite<Known>);
}

// A deletion of a file not on disk with Open pages open:
// BM_DeleteAbsent<Open>Open_<Who>.
template <int Open>
void RegisterAbsentCases() {
  const std::string count = std::to_string(Open);
  benchmark::RegisterBenchmark(("BM_DeleteAbsent" + count + "Open_Ours").c_str(),
                               BM_DeleteAbsentOpen_Ours<Open>)
      ->Iterations(kDeletions)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("BM_DeleteAbsent" + count + "Open_PlainRemove").c_str(),
                               BM_DeleteAbsentOpen_PlainRemove<Open>)
      ->Iterations(kDeletions)
      ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Append50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save50k_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerSave_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerSave_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Answer_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Answer_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload50k_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload50k_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAfter10Known_Ours)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10Known_PlainMap)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10kKnown_Ours)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10kKnown_PlainMap)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10SameNamed_Ours)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10SameNamed_PlainMap)
    ->Iterations(kNewFileReads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10kSameNamed_Ours)->Iterations(kNewFileReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfter10kSameNamed_PlainMap)
    ->Iterations(kNewFileReads)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  orv::RegisterKnownCases<10>("10");
  orv::RegisterKnownCases<10000>("10k");
  orv::RegisterAbsentCases<50>();
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"Reload50k"}, "Pugixml");
  reporter.PrintRatios({"Save50k", "AnswerSave", "Answer"}, "PlainWrite");
  reporter.PrintRatios(
      {"ReadAfter10Known", "ReadAfter10kKnown", "ReadAfter10SameNamed", "ReadAfter10kSameNamed"},
      "PlainMap");
  reporter.PrintRatios({"Delete10Known", "Delete10kKnown"}, "PlainRemove");
  reporter.PrintRatios({"ReceiveNew10Known", "ReceiveNew10kKnown"}, "PlainWrite");
  reporter.PrintRatios({"DeleteAbsent50Open"}, "PlainRemove");
  std::filesystem::remove_all(orv::BenchFolder());
  benchmark::Shutdown();
  return 0;
}
