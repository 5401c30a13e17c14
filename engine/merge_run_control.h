// Steering a run from inside the library: which records it merges, and how it
// ended. A job merges part of the records or spreads them over threads through
// it; the automation class offers none of it.
#ifndef CORVANE_ENGINE_MERGE_RUN_CONTROL_H_
#define CORVANE_ENGINE_MERGE_RUN_CONTROL_H_

#include <cstdint>
#include <string>

#include "corvane/language.h"

namespace corvane {

// The record ordinals a run gives, 1-based; the count is 16-bit, so the run that
// reaches record kLastOrdinal + 1 ends there with error 6, Overflow.
inline constexpr int32_t kLastOrdinal = 32767;

// What a run does with the record it has come to.
enum class RecordChoice {
  kMerge,  // make, fill and save its document, as the full run does
  kSkip,   // count it and go on: a skipped record kLastOrdinal + 1 overflows too
  kStop,   // leave the records here, as if the data had no more
};

// How a run ended.
enum class RunEnd {
  kFinished,   // went through the records it was given (or had nothing to merge)
  kTrapped,    // an error trapped in ExecuteMergeXML ended it
  kCancelled,  // the object was cancelled, before or during the run
};

// Called on the run's own thread, from inside ExecuteMergeXML. Neither call may
// throw.
//
// A cancel in the inventory (the shared-cell cancel) comes from the template, so
// the full run meets it at its first record and makes no document after that
// one. A run whose first merged record is a later one therefore ends there,
// before saving anything.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // Before each record, with the ordinal the full run gives it (up to
  // kLastOrdinal + 1: the run never gets past that record).
  virtual RecordChoice Choose(int32_t nOrdinal) = 0;
  // Once at the end of every run that was not refused for being started inside
  // another one.
  virtual void RunEnded(RunEnd eEnd) { (void)eEnd; }
  // The folder documents are saved in, ending with its separator; null: the
  // template's folder (mOutilFichiers::GetFolderPath), as the automation class
  // saves.
  virtual const std::string* OutputFolder() const { return nullptr; }
  // The file name the document of record `nOrdinal` is saved under, folder
  // included; empty: the run's own (OutputFolder() + OutputFileName + ordinal +
  // ".doc").
  virtual std::string DocumentName(int32_t nOrdinal) {
    (void)nOrdinal;
    return {};
  }
  // Whether to call RecordLosses: counting costs the run nothing it could see,
  // but a little time.
  virtual bool CountsLosses() const { return false; }
  // After the fill of the record `nOrdinal`, before its document is saved: the
  // merge fields the clean-up removed from its document (no node of the first
  // record matches them) and those the fill left in it (its record lacks their
  // node). Only when CountsLosses().
  virtual void RecordLosses(int32_t nOrdinal, int32_t nRemoved, int32_t nLeft) {
    (void)nOrdinal;
    (void)nRemoved;
    (void)nLeft;
  }
  // Word mode: each record's document is merged by MergeRecordWordMode in place
  // of the inventory, the clean-up and the fill; everything around it (making,
  // numbering, saving, the record count) is the same.
  virtual bool WordMode() const { return false; }
  // The language of Word mode's formatted results (names of months and days,
  // separators) and of its empty-field text.
  virtual LanguageId FormatLanguage() const { return ThreadLanguage(); }
  // Word mode's MERGESEQ for the record `nOrdinal`: the records merged so far by
  // the whole run, whichever thread merges this one.
  virtual int32_t MergeSequence(int32_t nOrdinal) const { return nOrdinal; }
  // Word mode: what the merge of the record `nOrdinal` did not do as the
  // template asked (MergeRecordWordMode's warnings), and how many of its fields
  // came out empty because the record lacks their node. Only when CountsLosses().
  virtual void RecordWarning(int32_t nOrdinal, const std::string& sText) {
    (void)nOrdinal;
    (void)sText;
  }
};

// The records whose ordinals lie in [first, last]. A record before them is
// skipped, so that the count overflows where the full run's does; the first one
// after them stops the run.
class RecordRange : public RunControl {
 public:
  RecordRange(int64_t first, int64_t last) : m_nFirst(first), m_nLast(last) {}

  RecordChoice Choose(int32_t nOrdinal) override {
    if (nOrdinal > m_nLast) return RecordChoice::kStop;
    if (nOrdinal < m_nFirst) return RecordChoice::kSkip;
    m_bMerged = true;
    return RecordChoice::kMerge;
  }
  void RunEnded(RunEnd eEnd) override { m_eEnd = eEnd; }

  int64_t first() const { return m_nFirst; }
  int64_t last() const { return m_nLast; }
  // Whether the last run came to a record of the range, and how it ended.
  bool merged() const { return m_bMerged; }
  RunEnd end() const { return m_eEnd; }

 private:
  int64_t m_nFirst;
  int64_t m_nLast;
  bool m_bMerged = false;
  RunEnd m_eEnd = RunEnd::kFinished;
};

}  // namespace corvane

#endif  // CORVANE_ENGINE_MERGE_RUN_CONTROL_H_
