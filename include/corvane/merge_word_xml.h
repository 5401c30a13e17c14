// MergeWordXML merges the data of an XML file into a word-processing template:
// one new document per element child (record) of the data's root element, its
// merge fields filled from the record's elements and attributes, table rows grown
// for repeated elements.
//
//   corvane::MergeWordXML merge;
//   merge.saveAuto(true);
//   merge.OutputFileName("Invoice");
//   auto token = merge.SubscribeExecutionError(
//       [](const std::string& text) { std::cerr << text << '\n'; });
//   merge.ExecuteMergeXML("/data/invoices.xml", "/models/invoice.dotx");
//   // /models/Invoice1.doc, /models/Invoice2.doc, ...
//
// Errors never reach the caller as exceptions: every failure is reported through
// the ExecutionError event, as "Error in <procedure>;<number>;<description>", and
// the merge goes on or ends as the procedure that failed decides.
//
// Thread affinity: an object belongs to the thread that created it. Every call,
// and every ExecutionError handler, runs on that thread; the object has no threads
// or locks of its own.
#ifndef CORVANE_MERGE_WORD_XML_H_
#define CORVANE_MERGE_WORD_XML_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvane/language.h"

namespace corvane {

class MergeWordXML {
 public:
  // Receives the text of the error (or the shared-cell message) that the merge
  // reports. Runs synchronously inside the merge; may call CancelMerge() and the
  // property setters. An exception it throws is swallowed. It must not destroy
  // the object or start another merge on it.
  using ExecutionErrorHandler = std::function<void(const std::string& sExecutionError)>;
  using HandlerToken = uint64_t;

  // The merge's state and procedures; complete only inside the library.
  class Impl;

  // Uses the real platform.
  MergeWordXML();
  // Runs on `impl`, which only the library itself can build; null means the real
  // platform, as the default constructor.
  explicit MergeWordXML(std::unique_ptr<Impl> impl);
  // Releases the reference to the word processor without calling it: no document
  // is closed and the word processor is not quit.
  ~MergeWordXML();

  MergeWordXML(const MergeWordXML&) = delete;
  MergeWordXML& operator=(const MergeWordXML&) = delete;

  // Runs one merge of the data file `sXMLPath` into new documents made from the
  // template `sModelePath`. Returns when the merge is over; never throws.
  // With saveAuto() true each document is saved beside the template as
  // OutputFileName() + ordinal + ".doc" and closed, and the word processor is
  // quit at the end (unless another object of the thread is using it: the
  // last one done with it quits it); otherwise the word processor is made
  // visible and the documents stay open until the object is destroyed, which
  // closes them. Called from a handler during a run of the same object, it
  // runs nothing and raises ExecutionError once ("a merge is already
  // running"); called again from that event's handler, it does nothing.
  void ExecuteMergeXML(const std::string& sXMLPath, const std::string& sModelePath);

  // Releases the word processor and sets the cancel flag for the rest of the
  // object's life: a run under way ends at its next use of the word processor,
  // later runs skip the filling, and trapped errors raise no more events.
  void CancelMerge();

  bool saveAuto() const;
  void saveAuto(bool bSaveAuto);
  std::string OutputFileName() const;
  void OutputFileName(const std::string& sOutputFileName);
  bool displayEmptyFields() const;
  void displayEmptyFields(bool bdisplayEmptyFields);

  // ExecutionError. Handlers run in the order they subscribed. A handler that
  // unsubscribes another during an event keeps that one from running later in
  // the same event. Unsubscribing an unknown token does nothing.
  HandlerToken SubscribeExecutionError(ExecutionErrorHandler handler);
  void UnsubscribeExecutionError(HandlerToken token);

  // Progress and results of a run, for programs that use the class directly
  // (the automation interface raises ExecutionError only). Handlers run as
  // ExecutionError's do: synchronously, in the order they subscribed, on the
  // object's thread, exceptions swallowed; they may call CancelMerge().
  //
  // RecordDone: a record went through the run (its document made, filled and,
  // with saveAuto(), saved and closed). `nRecord` is the record's ordinal among
  // the element children of the data's root element, the number in its
  // document's name; `nRecords` how many there are.
  using RecordDoneHandler = std::function<void(int32_t nRecord, int32_t nRecords)>;
  HandlerToken SubscribeRecordDone(RecordDoneHandler handler);
  void UnsubscribeRecordDone(HandlerToken token);
  // DocumentSaved: a document was saved, under `sPath` (the path as the merge
  // builds it: the template's folder, OutputFileName(), ordinal, ".doc").
  using DocumentSavedHandler = std::function<void(const std::string& sPath)>;
  HandlerToken SubscribeDocumentSaved(DocumentSavedHandler handler);
  void UnsubscribeDocumentSaved(HandlerToken token);

 private:
  std::unique_ptr<Impl> m_oImpl;
};

}  // namespace corvane

#endif  // CORVANE_MERGE_WORD_XML_H_
