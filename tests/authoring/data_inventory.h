// The data inventory of an XML text, for the authoring tests.
#ifndef CORVANE_TESTS_AUTHORING_DATA_INVENTORY_H_
#define CORVANE_TESTS_AUTHORING_DATA_INVENTORY_H_

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/docx_builder.h"
#include "tools/data_paths.h"

namespace corvane::authoring::test_support {

// Loads `xml` from a file of its own, as the command would, and inventories it.
inline DataInventory Inventory(const std::string& xml) {
  std::string path = test::MakeTempDir("inventory") + "/data.xml";
  std::ofstream(path) << xml;
  Ref<xml::Document> doc = xml::NewDocument();
  EXPECT_TRUE(doc->load(path)) << doc->parseError().reason;
  return InventoryData(doc->documentElement());
}

}  // namespace corvane::authoring::test_support

#endif  // CORVANE_TESTS_AUTHORING_DATA_INVENTORY_H_
