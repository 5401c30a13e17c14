#include "corvane/merge_word_xml.h"

#include "component/merge_word_xml_env.h"
#include "engine/merge_word_xml_impl.h"

namespace corvane {

MergeWordXML::MergeWordXML() : MergeWordXML(nullptr) {}

MergeWordXML::MergeWordXML(std::unique_ptr<Impl> impl)
    : m_oImpl(impl != nullptr ? std::move(impl) : std::make_unique<Impl>(nullptr)) {}

MergeWordXML::~MergeWordXML() = default;

MergeWordXML MergeWordXMLOn(Env* env) {
  return MergeWordXML(std::make_unique<MergeWordXML::Impl>(env));
}

MergeWordXML MergeWordXMLOn(Env* env, RunControl* control) {
  return MergeWordXML(std::make_unique<MergeWordXML::Impl>(env, control));
}

void MergeWordXML::ExecuteMergeXML(const std::string& sXMLPath, const std::string& sModelePath) {
  m_oImpl->ExecuteMergeXML(sXMLPath, sModelePath);
}

void MergeWordXML::CancelMerge() { m_oImpl->CancelMerge(); }

bool MergeWordXML::saveAuto() const { return m_oImpl->m_bSaveAuto; }
void MergeWordXML::saveAuto(bool bSaveAuto) { m_oImpl->m_bSaveAuto = bSaveAuto; }
std::string MergeWordXML::OutputFileName() const { return m_oImpl->m_sOutputFileName; }
void MergeWordXML::OutputFileName(const std::string& sOutputFileName) {
  m_oImpl->m_sOutputFileName = sOutputFileName;
}
bool MergeWordXML::displayEmptyFields() const { return m_oImpl->m_bDisplayEmptyFields; }
void MergeWordXML::displayEmptyFields(bool bdisplayEmptyFields) {
  m_oImpl->m_bDisplayEmptyFields = bdisplayEmptyFields;
}

MergeWordXML::HandlerToken MergeWordXML::SubscribeExecutionError(ExecutionErrorHandler handler) {
  return m_oImpl->SubscribeExecutionError(std::move(handler));
}

void MergeWordXML::UnsubscribeExecutionError(HandlerToken token) {
  m_oImpl->UnsubscribeExecutionError(token);
}

MergeWordXML::HandlerToken MergeWordXML::SubscribeRecordDone(RecordDoneHandler handler) {
  return m_oImpl->SubscribeRecordDone(std::move(handler));
}

void MergeWordXML::UnsubscribeRecordDone(HandlerToken token) {
  m_oImpl->UnsubscribeRecordDone(token);
}

MergeWordXML::HandlerToken MergeWordXML::SubscribeDocumentSaved(DocumentSavedHandler handler) {
  return m_oImpl->SubscribeDocumentSaved(std::move(handler));
}

void MergeWordXML::UnsubscribeDocumentSaved(HandlerToken token) {
  m_oImpl->UnsubscribeDocumentSaved(token);
}

}  // namespace corvane
