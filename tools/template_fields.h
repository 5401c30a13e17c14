// A template's merge fields as the merge's inventory sees them: name and bracket
// path read from the code, the table that holds the field, the first-row column
// and the cell's text around it, and the mistakes that can already be seen
// without data.
#ifndef CORVANE_TOOLS_TEMPLATE_FIELDS_H_
#define CORVANE_TOOLS_TEMPLATE_FIELDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/template_tools.h"
#include "platform/automation/ref.h"
#include "platform/word/word.h"

namespace corvane {

// Opens a new document from the template in `app` and takes stock of its merge
// fields the way the merge does, but without stopping at a bad field. Closes the
// document. Throws Error when the template cannot be opened.
TemplateInventory InventoryTemplate(const Ref<word::Application>& app,
                                    const std::string& template_path);

// Takes stock of an open document, changing nothing.
TemplateInventory InventoryDocument(const Ref<word::Document>& doc);

}  // namespace corvane

#endif  // CORVANE_TOOLS_TEMPLATE_FIELDS_H_
