#pragma once

#include <string>
#include <vector>

namespace orv {

// A list of text lines that sorts and searches by plain byte order, case
// sensitively. The dated histories keep their sorted lines in it.
class TAsciiStrings {
 public:
  enum class TDuplicates { dupAccept, dupIgnore };

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_.at(index); }
  const std::vector<std::string>& Lines() const { return lines_; }

  bool Sorted() const { return sorted_; }
  // Switching sorting on sorts the lines at once.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

  // Appends, or inserts at its place when sorted. A duplicate in a sorted list
  // that ignores duplicates is not added; its index is returned.
  int Add(const std::string& line);
  // Inserts at Index; only for an unsorted list (a sorted list adds in place).
  void Insert(int index, const std::string& line);
  void Delete(int index);
  void Clear() { lines_.clear(); }

  // Binary search of a sorted list: true when Line is there. Index is its
  // position, or where it would be inserted.
  bool Find(const std::string& line, int& index) const;
  // Position of Line, -1 when absent (binary search when sorted).
  int IndexOf(const std::string& line) const;
  void Sort();

  // The lines joined, each ended by CR LF.
  std::string Text() const;

  static int CompareStrings(const std::string& a, const std::string& b) { return a.compare(b); }

 private:
  std::vector<std::string> lines_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupAccept;
};

}  // namespace orv
