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
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/language.h"

namespace corvane {

class Env;
class Error;
template <class T>
class Ref;
namespace word {
class Application;
class Document;
}  // namespace word
namespace xml {
class Node;
}  // namespace xml
namespace engine {
class FieldIndex;
}  // namespace engine

class MergeWordXML {
 public:
  // Receives the text of the error (or the shared-cell message) that the merge
  // reports. Runs synchronously inside the merge; may call CancelMerge() and the
  // property setters. An exception it throws is swallowed. It must not destroy
  // the object or start another merge on it.
  using ExecutionErrorHandler = std::function<void(const std::string& sExecutionError)>;
  using HandlerToken = uint64_t;

  // Uses the real platform (Env::Default()).
  MergeWordXML();
  // Uses `env` for the XML parser, the word processor and file lookups; `env`
  // must outlive the object. Null means Env::Default().
  explicit MergeWordXML(Env* env);
  // Releases the reference to the word processor without calling it: no document
  // is closed and the word processor is not quit.
  ~MergeWordXML();

  MergeWordXML(const MergeWordXML&) = delete;
  MergeWordXML& operator=(const MergeWordXML&) = delete;

  // Runs one merge of the data file `sXMLPath` into new documents made from the
  // template `sModelePath`. Returns when the merge is over; never throws.
  // With saveAuto() true each document is saved beside the template as
  // OutputFileName() + ordinal + ".doc" and closed, and the word processor is
  // quit at the end; otherwise the word processor is made visible and the
  // documents stay open.
  void ExecuteMergeXML(const std::string& sXMLPath, const std::string& sModelePath);

  // Releases the word processor and sets the cancel flag for the rest of the
  // object's life: a run under way ends at its next use of the word processor,
  // later runs skip the filling, and trapped errors raise no more events.
  void CancelMerge();

  bool saveAuto() const { return m_bSaveAuto; }
  void saveAuto(bool bSaveAuto) { m_bSaveAuto = bSaveAuto; }
  std::string OutputFileName() const { return m_sOutputFileName; }
  void OutputFileName(const std::string& sOutputFileName) { m_sOutputFileName = sOutputFileName; }
  bool displayEmptyFields() const { return m_bDisplayEmptyFields; }
  void displayEmptyFields(bool bdisplayEmptyFields) { m_bDisplayEmptyFields = bdisplayEmptyFields; }

  // ExecutionError. Handlers run in the order they subscribed. A handler that
  // unsubscribes another during an event keeps that one from running later in
  // the same event. Unsubscribing an unknown token does nothing.
  HandlerToken SubscribeExecutionError(ExecutionErrorHandler handler);
  void UnsubscribeExecutionError(HandlerToken token);

 private:
  struct MergeFieldInfo {
    std::string sFieldName;
    std::string sParentPath;
    int16_t iTable = 0;
    int16_t iColumn = 0;
    std::string sTextBefore;
    std::string sTextAfter;
  };
  struct FirstNodeInfo {
    std::string sName;
    std::string sParentPath;
    bool bEmptyText = false;
  };
  struct TableLeadInfo {
    int16_t iTable = 0;
    std::string sName;
  };

  // The merge engine, one unit each under engine/.
  void GetAllMergeFields(const Ref<word::Document>& oDoc);
  std::string GetNameInBrackets(const std::string& sText);
  void GetAllFirstNodes(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                        std::string sParentPath);
  void MergeXML(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                std::string sParentPath, int16_t iRow, int16_t& iMaxRow);
  void InsertInTable(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                     std::string sParentPath, int16_t iRowCount);
  void CellField(const Ref<xml::Node>& oNode, const Ref<word::Document>& oDoc,
                 std::string sParentPath, const int16_t& iTable, const int16_t& iRow);
  void CleanDoc(const Ref<word::Document>& oDoc);

  // Helpers shared by the procedures above.
  void FillFields(const Ref<word::Document>& oDoc, const Ref<xml::Node>& oNode,
                  const std::string& sName, const std::string& sParentPath);
  bool HasField(const Ref<word::Document>& oDoc, const std::string& sName,
                const std::string& sParentPath);
  void RecordTableLead(int16_t iTable, const std::string& sName);
  void IndexMergeFields() noexcept;
  // Entry indexes of one name and path, ascending: a view of the field index, or a
  // list of its own when the index is not usable.
  class EntryList {
   public:
    explicit EntryList(const std::vector<int16_t>* view) : view_(view) {}
    explicit EntryList(std::vector<int16_t> own) : own_(std::move(own)) {}
    const int16_t* begin() const { return list().data(); }
    const int16_t* end() const { return list().data() + list().size(); }
    bool empty() const { return list().empty(); }
    int16_t front() const { return list().front(); }

   private:
    const std::vector<int16_t>& list() const { return view_ ? *view_ : own_; }
    const std::vector<int16_t>* view_ = nullptr;
    std::vector<int16_t> own_;
  };
  EntryList MergeFieldsNamed(const std::string& sName, const std::string& sParentPath) const;

  // The held word processor; error 91 when there is none (after CancelMerge).
  Ref<word::Application> WordApplication() const;
  // Call only inside a catch block: records the exception being handled as
  // "Error in <procedure>;<number>;<description>" in m_sExecutionError and
  // raises ExecutionError with it unless the merge is cancelled.
  void TrapError(std::string_view sProcedure) noexcept;
  void RaiseExecutionError(const std::string& sText) noexcept;
  // Reports `error` as the run's own trapped error, without ending the run.
  void ReportRunError(const Error& error) noexcept;

  bool m_bSaveAuto = false;
  std::string m_sOutputFileName;
  bool m_bDisplayEmptyFields = false;
  std::shared_ptr<word::Application> m_oWord;  // used through WordApplication()
  int16_t m_nFirstNodes = 0;
  std::string m_sExecutionError;
  bool m_bCancel = false;
  std::vector<MergeFieldInfo> m_aMergeFields;
  std::vector<FirstNodeInfo> m_aFirstNodes;
  std::vector<TableLeadInfo> m_aTableLeads;

  Env* m_oEnv;
  std::unique_ptr<engine::FieldIndex> m_oFieldIndex;  // m_aMergeFields by (name, path)
  std::vector<std::pair<HandlerToken, ExecutionErrorHandler>> m_aHandlers;
  HandlerToken m_nLastHandlerToken = 0;
  bool m_bRunning = false;
};

}  // namespace corvane

#endif  // CORVANE_MERGE_WORD_XML_H_
