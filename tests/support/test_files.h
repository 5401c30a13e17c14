// Reading, writing and listing files in tests: whole files as bytes, folders as
// sorted names.
#ifndef CORVANE_TESTS_SUPPORT_TEST_FILES_H_
#define CORVANE_TESTS_SUPPORT_TEST_FILES_H_

#include <string>
#include <vector>

namespace corvane::test {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file's content with `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);
// The names in `folder`, sorted.
std::vector<std::string> Listing(const std::string& folder);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_TEST_FILES_H_
